#pragma once

// Where the updater's install step puts the package and which msiexec it starts.

#include <string>

#include "base/result.h"

namespace ferroway::win32 {

// The user's temporary directory (GetTempPathW: TMP, TEMP, USERPROFILE, then the Windows
// directory), without its trailing backslash, as UTF-8.
Result<std::string> temporary_directory();

// SYSTEMROOT + "\System32\msiexec.exe", or "msiexec.exe" alone when SYSTEMROOT is unset or is not
// valid text.
std::string msiexec_program();

}  // namespace ferroway::win32
