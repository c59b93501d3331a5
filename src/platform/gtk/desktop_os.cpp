#include "integration/os/desktop_os.h"

#include "integration/updater/deb/spawn_process_runner.h"

namespace ferroway::integration {

// The Linux implementations of the desktop services' operating-system seams.
DesktopOs create_desktop_os() {
  DesktopOs os;
  os.process_runner = updater::make_spawn_process_runner();
  return os;
}

}  // namespace ferroway::integration
