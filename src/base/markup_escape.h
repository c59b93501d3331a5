#pragma once

#include <string>
#include <string_view>

namespace ferroway {

// Escapes the five characters that are special in XML and HTML text and attribute values, so that
// outside text (a notification's body, a failing URL) stays text.
std::string escape_markup(std::string_view text);

}  // namespace ferroway
