#include "integration/notification/notification_service.h"

namespace ferroway::integration {

framework::Service make_notification_service(const config::ShellConfig& config, const DesktopOs& os) {
  (void)os;
  framework::Service service;
  service.name = kNotificationServiceName;
  service.settings = config::service_settings(config, service.name);
  return service;
}

}  // namespace ferroway::integration
