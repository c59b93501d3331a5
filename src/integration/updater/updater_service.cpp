#include "integration/updater/updater_service.h"

namespace ferroway::integration {

framework::Service make_updater_service(const config::ShellConfig& config, const DesktopOs& os) {
  (void)os;
  framework::Service service;
  service.name = kUpdaterServiceName;
  service.settings = config::service_settings(config, service.name);
  return service;
}

}  // namespace ferroway::integration
