#include "integration/updater/updater_service.h"

#include <memory>

#include "framework/bridge/resource_table.h"
#include "integration/updater/check.h"
#include "integration/updater/check_command.h"
#include "integration/updater/update_settings.h"

namespace ferroway::integration {
namespace {

using namespace updater;

// What every command of the service shares: the settings read at start and the running program.
struct UpdaterState {
  UpdateSettings settings;
  ProgramInfo program;
};

framework::CommandResult check_command(const UpdaterState& state, const nlohmann::json& args,
                                       framework::CommandContext& context) {
  if (!context.resources) return Error{"the calling page has no resource table"};
  auto summary = check_and_keep(state.settings, state.program, args, *context.resources);
  if (!summary) return summary.error();
  if (!*summary) return nlohmann::json(nullptr);
  return framework::json_text_answer(**summary);
}

}  // namespace

framework::Service make_updater_service(const config::ShellConfig& config, const DesktopOs& os) {
  (void)os;
  framework::Service service;
  service.name = kUpdaterServiceName;
  service.settings = config::service_settings(config, service.name);

  auto settings = read_update_settings(service.settings);
  if (!settings) {
    // The service does not start: start-up fails with the settings' text.
    service.on_build = [error = settings.error()](framework::App&) -> Result<void> { return error; };
    return service;
  }
  auto state = std::make_shared<UpdaterState>();
  state->settings = std::move(*settings);
  state->program = running_program(config.identity.version, config.identity.product_name);

  service.commands["check"] = [state](const nlohmann::json& args, framework::CommandContext& context) {
    return check_command(*state, args, context);
  };
  return service;
}

}  // namespace ferroway::integration
