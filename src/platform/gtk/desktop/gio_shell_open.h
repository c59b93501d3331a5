#pragma once

// The operating system's open action on Linux: the user's default handler through GIO, a named
// program started with an argument vector, and the file manager's ShowItems over D-Bus.

#include "integration/os/shell_open.h"

namespace ferroway::platform::gtk {

class GioShellOpen final : public integration::ShellOpen {
 public:
  // A target with a scheme is opened as a URI; anything else as a file path.
  Result<void> open(const std::string& target) override;
  // program (looked up on PATH when it has no slash) gets parameters as its one argument; nothing
  // passes through a shell.
  Result<void> open_with(const std::string& program, const std::string& parameters) override;
  // org.freedesktop.FileManager1 ShowItems; without a file manager on the bus, each item's folder is
  // opened with its default handler instead.
  Result<void> reveal(const std::vector<std::string>& paths) override;
};

}  // namespace ferroway::platform::gtk
