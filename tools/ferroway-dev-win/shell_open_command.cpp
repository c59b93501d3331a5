// shell-open FILE PARAMETERS: the open action as the installer step uses it; prints "started" or the
// system's text (exit 1).
#include <cstdio>

#include "dev_command.h"
#include "platform/win32/shell_open.h"

namespace ferroway::dev {
namespace {

int shell_open(const Args& args) {
  if (args.size() != 2) return 2;
  win32::Win32ShellOpen opener;
  const auto started = opener.open_with(args[0], args[1]);
  std::printf("%s\n", started.ok() ? "started" : started.error().message.c_str());
  return started.ok() ? 0 : 1;
}

const Registrar shell_open_registrar{{"shell-open", "FILE PARAMETERS", &shell_open}};

}  // namespace
}  // namespace ferroway::dev
