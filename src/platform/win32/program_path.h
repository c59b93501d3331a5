#pragma once

// The running program's full path, as the scheme registration writes it into the registry.

#include <string>

#include "base/result.h"

namespace ferroway::win32 {

// Drops a "\\?\" long-path prefix when the path means the same without it: "\\?\C:\x" becomes
// "C:\x" and "\\?\UNC\host\share\x" becomes "\\host\share\x"; a path that needs the prefix (too long,
// a component ending in a dot or a space, a device name, "." or "..", a forbidden character) keeps it.
std::wstring without_long_path_prefix(const std::wstring& path);

// The path of the running program file (GetModuleFileNameW), prefix rule applied, as UTF-8.
Result<std::string> program_path();

}  // namespace ferroway::win32
