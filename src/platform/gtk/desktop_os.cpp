#include "integration/os/desktop_os.h"

#include "platform/gtk/dbus_toaster.h"
#include "platform/gtk/gio_shell_open.h"

namespace ferroway::integration {

// The Linux implementations of the desktop services' operating-system seams.
DesktopOs create_desktop_os() {
  DesktopOs os;
  os.shell_open = std::make_shared<platform::gtk::GioShellOpen>();
  os.toaster = std::make_shared<platform::gtk::DbusToaster>();
  return os;
}

}  // namespace ferroway::integration
