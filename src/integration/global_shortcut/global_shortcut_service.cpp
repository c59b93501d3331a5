#include "integration/global_shortcut/global_shortcut_service.h"

namespace ferroway::integration {

framework::Service make_global_shortcut_service(const config::ShellConfig& config, const DesktopOs& os) {
  (void)os;
  framework::Service service;
  service.name = kGlobalShortcutServiceName;
  service.settings = config::service_settings(config, service.name);
  // Registered with no shortcuts and no handler: the shell's setup step adds the command palette's.
  return service;
}

}  // namespace ferroway::integration
