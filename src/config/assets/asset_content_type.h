#pragma once

#include <string_view>

namespace ferroway::config {

// The type by the text after the last "." of the path (the whole path when it has none);
// "text/html" for anything the table does not name.
std::string_view extension_content_type(std::string_view path);

// The "Content-Type" of a served asset: ".svg" paths by extension; otherwise by the leading bytes,
// falling back to the extension when they name nothing or only plain text.
std::string_view asset_content_type(std::string_view path, std::string_view bytes);

}  // namespace ferroway::config
