#include "shell/early_hand_over.h"

#include "config/shell_config.h"
#include "integration/deep_link/deep_link_service.h"
#include "integration/deep_link/start_capture.h"
#include "shell/single_instance.h"

namespace ferroway::shell {

Result<bool> hand_over_to_running_copy(integration::AppInstance* instance, int argc, char** argv) {
  if (!instance) return true;
  // The settings alone, not the bundle: the identifier and the deep-link settings the built
  // application would read.
  const config::ShellConfig config = config::build_shell_config();
  const std::string& identifier = config.identity.identifier;
  const auto elsewhere = instance->running_elsewhere(identifier);
  if (!elsewhere || !*elsewhere) return true;
  // What the deep-link service would have captured while the application was built.
  std::vector<std::string> links;
  if (const auto link =
          integration::capture_start_link(config::service_settings(config, integration::kDeepLinkServiceName),
                                          std::vector<std::string>(argv, argv + argc)))
    links.push_back(*link);
  if (auto handed = instance->hand_over(identifier, links, start_action(argc, argv)); !handed)
    return Error{"the running copy did not answer: " + handed.error().message};
  return false;
}

}  // namespace ferroway::shell
