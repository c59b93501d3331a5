// The operating-system services of the Windows build. Toasts need the WinRT notification headers,
// which this build does not have, so the toaster stays empty here.
#include "integration/os/desktop_os.h"

#include "config/application_identity.h"
#include "integration/deep_link/windows_scheme_registrar.h"
#include "platform/win32/process_exit.h"
#include "platform/win32/program_path.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell_open.h"

namespace ferroway::integration {

DesktopOs create_desktop_os() {
  DesktopOs os;
  os.shell_open = std::make_shared<win32::Win32ShellOpen>();
  os.process_exit = std::make_shared<win32::Win32ProcessExit>();
  os.scheme_registrar = std::make_shared<WindowsSchemeRegistrar>(
      std::make_shared<win32::Win32Registry>(), config::kApplicationIdentifier, &win32::program_path);
  return os;
}

}  // namespace ferroway::integration
