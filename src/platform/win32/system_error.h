#pragma once

// The system's own text for a Windows error code.

#include <cstdint>
#include <string>

namespace ferroway::win32 {

// FormatMessageW's text without its trailing line break; "Windows error N" when the system has none.
std::string system_message(std::uint32_t code);

}  // namespace ferroway::win32
