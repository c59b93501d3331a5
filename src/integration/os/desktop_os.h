#pragma once

// The operating-system services the desktop services lean on, created once by the platform the
// program was built for and handed to the service factories. Tests hand in fakes instead.

#include <memory>
#include <string>
#include <vector>

namespace ferroway::integration {

class ShellOpen;
class ProcessExit;
class SchemeRegistrar;
class Toaster;
class ProcessRunner;
class AppInstance;

struct DesktopOs {
  std::shared_ptr<ShellOpen> shell_open;              // opener, updater install
  std::shared_ptr<ProcessExit> process_exit;          // updater install
  std::shared_ptr<SchemeRegistrar> scheme_registrar;  // deep-link registration commands
  std::shared_ptr<Toaster> toaster;                   // notifications
  std::shared_ptr<ProcessRunner> process_runner;      // updater install of a Debian package
  std::shared_ptr<AppInstance> app_instance;          // one copy per session; later copies hand over
  // The process's command line, program path first: the deep-link service's start-up capture.
  std::vector<std::string> arguments;
};

// Defined by the platform library (platform/gtk on Linux).
DesktopOs create_desktop_os();

}  // namespace ferroway::integration
