#include "integration/notification/notification_service.h"

#include "integration/notification/notification_options.h"
#include "integration/notification/notification_script.h"
#include "integration/notification/toaster.h"

namespace ferroway::integration {

framework::Service make_notification_service(const config::ShellConfig& config, const DesktopOs& os) {
  framework::Service service;
  service.name = kNotificationServiceName;
  service.settings = config::service_settings(config, service.name);
  service.page_scripts = {kNotificationPageScript};

  service.commands["notify"] =
      [toaster = os.toaster, product = config.identity.product_name, identifier = config.identity.identifier](
          const nlohmann::json& args, framework::CommandContext&) -> framework::CommandResult {
    auto options = read_notification_options(args);
    if (!options) return options.error();
    Toast toast{options->title.value_or(product), options->body.value_or(""), options->sound, identifier};
    // Showing happens on the toaster's own worker; only a failure before the hand-over is the page's.
    if (toaster) {
      if (auto handed = toaster->show(toast); !handed) return handed.error();
    }
    return nlohmann::json(nullptr);
  };
  service.commands["request_permission"] = [](const nlohmann::json&, framework::CommandContext&) {
    return framework::CommandResult(kPermissionGranted);
  };
  service.commands["is_permission_granted"] = [](const nlohmann::json&, framework::CommandContext&) {
    return framework::CommandResult(true);
  };
  return service;
}

}  // namespace ferroway::integration
