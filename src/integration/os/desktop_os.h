#pragma once

// The operating-system services the desktop services lean on, created once by the platform the
// program was built for and handed to the service factories. Tests hand in fakes instead.

#include <memory>

namespace ferroway::integration {

class ShellOpen;
class ProcessExit;
class SchemeRegistrar;
class Toaster;
class ProcessRunner;

struct DesktopOs {
  std::shared_ptr<ShellOpen> shell_open;              // opener, updater install
  std::shared_ptr<ProcessExit> process_exit;          // updater install
  std::shared_ptr<SchemeRegistrar> scheme_registrar;  // deep-link registration commands
  std::shared_ptr<Toaster> toaster;                   // notifications
  std::shared_ptr<ProcessRunner> process_runner;      // updater install of a Debian package
};

// Defined by the platform library (platform/gtk on Linux).
DesktopOs create_desktop_os();

}  // namespace ferroway::integration
