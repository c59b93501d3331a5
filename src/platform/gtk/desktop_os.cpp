#include "integration/os/desktop_os.h"

#include "integration/updater/deb/spawn_process_runner.h"
#include "platform/gtk/process_exit.h"

namespace ferroway::integration {

// The Linux implementations of the desktop services' operating-system seams.
DesktopOs create_desktop_os() {
  DesktopOs os;
  os.process_runner = updater::make_spawn_process_runner();
  os.process_exit = platform::gtk::make_process_exit();
  return os;
}

}  // namespace ferroway::integration
