#pragma once

// UTF-16 at the Win32 boundary, UTF-8 everywhere else.

#include <optional>
#include <string>
#include <string_view>

namespace ferroway::win32 {

// Ill-formed UTF-8 becomes U+FFFD, as the system's own conversion does.
std::wstring to_utf16(std::string_view text);
// Nothing when text holds an unpaired surrogate.
std::optional<std::string> to_utf8(std::wstring_view text);
// Unpaired surrogates become U+FFFD: for texts shown as they are (system messages, paths printed).
std::string to_utf8_lossy(std::wstring_view text);

}  // namespace ferroway::win32
