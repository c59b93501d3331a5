#include "integration/deep_link/deep_link_service.h"

namespace ferroway::integration {

framework::Service make_deep_link_service(const config::ShellConfig& config, const DesktopOs& os) {
  (void)os;
  framework::Service service;
  service.name = kDeepLinkServiceName;
  service.settings = config::service_settings(config, service.name);
  return service;
}

}  // namespace ferroway::integration
