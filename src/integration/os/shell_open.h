#pragma once

// The operating system's open action: the opener service opens links with it and the updater starts
// an installer with it. Implementations: GIO + spawn on Linux (platform/gtk), ShellExecuteExW on
// Windows (platform/win32), recording fakes in tests.

#include <string>
#include <vector>

#include "base/result.h"

namespace ferroway::integration {

class ShellOpen {
 public:
  virtual ~ShellOpen() = default;
  // Opens target (a URL or a file path) with the user's default handler for it. Fails with the
  // system's text.
  virtual Result<void> open(const std::string& target) = 0;
  // Starts program with parameters. Windows takes the parameter string as it stands; on Linux the
  // whole string is the program's one argument (an argument vector, never a shell command line).
  virtual Result<void> open_with(const std::string& program, const std::string& parameters) = 0;
  // Shows each of paths (existing, absolute) selected in a file-manager window on its folder. Fails
  // with the system's text.
  virtual Result<void> reveal(const std::vector<std::string>& paths) {
    (void)paths;
    return Error{"revealing items is not supported on this system"};
  }
};

}  // namespace ferroway::integration
