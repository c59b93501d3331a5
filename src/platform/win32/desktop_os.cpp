// The operating-system services of the Windows build. The scheme registrar joins once the registry
// layout lands; toasts need the WinRT notification headers, which this build does not have.
#include "integration/os/desktop_os.h"

#include "platform/win32/process_exit.h"
#include "platform/win32/shell_open.h"

namespace ferroway::integration {

DesktopOs create_desktop_os() {
  DesktopOs os;
  os.shell_open = std::make_shared<win32::Win32ShellOpen>();
  os.process_exit = std::make_shared<win32::Win32ProcessExit>();
  return os;
}

}  // namespace ferroway::integration
