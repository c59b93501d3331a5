#pragma once

#include <string_view>

namespace ferroway {

// Whether bytes are well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_utf8(std::string_view bytes);

}  // namespace ferroway
