#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ferroway {

// Whether bytes are well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_utf8(std::string_view bytes);

// Strict UTF-16 to UTF-8: nothing when text holds an unpaired surrogate.
std::optional<std::string> utf8_from_utf16(std::u16string_view text);

}  // namespace ferroway
