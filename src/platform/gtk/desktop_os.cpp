#include "integration/os/desktop_os.h"

namespace ferroway::integration {

// The Linux implementations of the desktop services' operating-system seams.
DesktopOs create_desktop_os() {
  DesktopOs os;
  return os;
}

}  // namespace ferroway::integration
