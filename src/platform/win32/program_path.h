#pragma once

// The running program's full path, which the scheme registration writes into the registry (the
// registrar drops a "\\?\" prefix where the path allows it).

#include <string>

#include "base/result.h"

namespace ferroway::win32 {

// GetModuleFileNameW of the running program, as UTF-8.
Result<std::string> program_path();

}  // namespace ferroway::win32
