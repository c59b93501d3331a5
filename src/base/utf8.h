#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ferroway {

// Whether bytes are well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_utf8(std::string_view bytes);

// The longest start of well-formed text that is at most max_bytes long and ends between two
// characters, so a cut text stays well-formed.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// The length in bytes of the control character that starts at text[at] (a C0 control, DEL, or a C1
// control U+0080 to U+009F, two bytes in UTF-8), or 0 when none does.
std::size_t control_character_length(std::string_view text, std::size_t at);

// Strict UTF-16 to UTF-8: nothing when text holds an unpaired surrogate.
std::optional<std::string> utf8_from_utf16(std::u16string_view text);

}  // namespace ferroway
