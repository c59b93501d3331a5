/*
 * Fills the set of operating-system services with their Linux implementations, so that callers
 * work through the integration interfaces alone.
 */
#include "integration/os/desktop_os.h"

#include "config/shell_config.h"
#include "integration/updater/deb/spawn_process_runner.h"
#include "platform/gtk/desktop/dbus_app_instance.h"
#include "platform/gtk/desktop/dbus_toaster.h"
#include "platform/gtk/desktop/gio_shell_open.h"
#include "platform/gtk/desktop/process_exit.h"
#include "platform/gtk/desktop/xdg_scheme_registrar.h"

namespace ferroway::integration {

// The Linux implementations of the desktop services' operating-system seams.
DesktopOs create_desktop_os() {
  DesktopOs os;
  os.process_runner = updater::make_spawn_process_runner();
  const config::ShellIdentity identity = config::build_shell_config().identity;
  // The registrar gets running_program_path as a function, not its result. The path is read again
  // for each registration or query, and a failure to read it is reported by that call instead of
  // here.
  os.scheme_registrar = platform::gtk::make_xdg_scheme_registrar(identity.identifier, identity.product_name,
                                                                 platform::gtk::running_program_path);
  os.app_instance = platform::gtk::make_dbus_app_instance();
  os.process_exit = platform::gtk::make_process_exit();
  os.shell_open = std::make_shared<platform::gtk::GioShellOpen>();
  os.toaster = std::make_shared<platform::gtk::DbusToaster>();
  return os;
}

}  // namespace ferroway::integration
