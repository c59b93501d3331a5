#include "integration/opener/opener_service.h"

namespace ferroway::integration {

framework::Service make_opener_service(const config::ShellConfig& config, const DesktopOs& os) {
  (void)os;
  framework::Service service;
  service.name = kOpenerServiceName;
  service.settings = config::service_settings(config, service.name);
  return service;
}

}  // namespace ferroway::integration
