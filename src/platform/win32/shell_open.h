#pragma once

// The open action on ShellExecuteExW.

#include "integration/os/shell_open.h"

namespace ferroway::win32 {

class Win32ShellOpen final : public integration::ShellOpen {
 public:
  // The default verb on target, shown normally.
  Result<void> open(const std::string& target) override;
  // The "open" verb on program with the parameter string as it stands, no working directory.
  Result<void> open_with(const std::string& program, const std::string& parameters) override;
};

}  // namespace ferroway::win32
