#include "shell/single_instance.h"

#include <string_view>

#include "integration/deep_link/deep_link_service.h"
#include "integration/deep_link/deep_link_texts.h"
#include "shell/command_palette_shortcut.h"
#include "shell/main_window.h"
#include "shell/tray.h"

namespace ferroway::shell {

std::string start_action(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == COMMAND_PALETTE_OPTION) return COMMAND_PALETTE_ACTION;
  return {};
}

Result<bool> claim_single_instance(framework::App& app, const ShellUrls& urls,
                                   integration::AppInstance& instance, const std::string& action) {
  const std::string& identifier = app.config().config.identity.identifier;
  const auto claimed = instance.claim(identifier, [&app, urls](const integration::InstanceRequest& request) {
    return on_instance_request(app, urls, request);
  });
  // No session bus (or a name held by someone else): this copy runs on its own.
  if (!claimed || *claimed == integration::Claim::running_here) return true;
  // The start-up link the deep-link service captured while the application was built, if any.
  const auto current = integration::current_deep_link(app);
  const auto links = current ? current->get() : std::nullopt;
  if (auto handed = instance.hand_over(identifier, links.value_or(std::vector<std::string>{}), action);
      !handed)
    return Error{"the running copy did not answer: " + handed.error().message};
  return false;
}

bool on_instance_request(framework::App& app, const ShellUrls& urls,
                         const integration::InstanceRequest& request) {
  using Kind = integration::InstanceRequest::Kind;
  switch (request.kind) {
    case Kind::activate:
      focus_main_window(app);
      return true;
    case Kind::open:
      // Raised as this copy's own event: the deep-link handler maps, navigates and brings forward.
      app.events()->emit(integration::deep_link_texts::kNewUrlEvent, nlohmann::json(request.links));
      return true;
    case Kind::action:
      if (request.action == COMMAND_PALETTE_ACTION) {
        open_command_palette_after_load(app);
        return true;
      }
      if (request.action == TRAY_OPEN_ID || request.action == TRAY_TAVON_ID) {
        on_tray_menu_event(app, request.action, urls);
        return true;
      }
      return false;
  }
  return false;
}

}  // namespace ferroway::shell
