/*
 * Builds the "app" service, which answers pages with facts about the application, shows or hides
 * its windows and records listeners for application events. The facts come from one immutable copy
 * shared by the commands. Window changes go through the host, label by label, while listeners go
 * to the calling document's page link. Bad arguments and host failures come back as error values,
 * and commands with nothing to report answer JSON null.
 */
#include "framework/bridge/args.h"
#include "framework/bridge/core/core_services.h"
#include "framework/bridge/page_link.h"

namespace ferroway::framework::bridge {
namespace {

// Stops at the first window that fails and returns its error; windows handled before it keep their
// new visibility. Having no host, or no windows, counts as success.
Result<void> set_all_visible(BridgeHost* host, bool visible) {
  if (!host) return {};
  for (const auto& label : host->window_labels()) {
    auto done = host->set_visible(label, visible);
    if (!done) return done;
  }
  return {};
}

}  // namespace

Service make_app_service(AppInfo info, std::shared_ptr<BridgeHost> host) {
  // The lambdas outlive this call and run on workers, so they hold the data by shared pointer;
  // being const, it can be read from several threads without a lock.
  auto shared = std::make_shared<const AppInfo>(std::move(info));
  // Listeners a page registers for application events ("back button" and the like) are kept by its
  // document, which drops them when it goes; desktop platforms raise none of these events.

  Service service;
  service.name = "app";
  auto& c = service.commands;
  c["version"] = [shared](const nlohmann::json&, CommandContext&) -> CommandResult {
    return nlohmann::json(shared->version);
  };
  c["name"] = [shared](const nlohmann::json&, CommandContext&) -> CommandResult {
    return nlohmann::json(shared->name);
  };
  c["identifier"] = [shared](const nlohmann::json&, CommandContext&) -> CommandResult {
    return nlohmann::json(shared->identifier);
  };
  c["ostrel_version"] = [shared](const nlohmann::json&, CommandContext&) -> CommandResult {
    return nlohmann::json(shared->framework_version);
  };
  c["bundle_type"] = [shared](const nlohmann::json&, CommandContext&) -> CommandResult {
    return nlohmann::json(shared->bundle_type);
  };
  c["supports_multiple_windows"] = [](const nlohmann::json&, CommandContext&) -> CommandResult {
    return nlohmann::json(true);
  };
  c["app_hide"] = [host](const nlohmann::json&, CommandContext&) -> CommandResult {
    auto done = set_all_visible(host.get(), false);
    if (!done) return done.error();
    return nlohmann::json();
  };
  c["app_show"] = [host](const nlohmann::json&, CommandContext&) -> CommandResult {
    auto done = set_all_visible(host.get(), true);
    if (!done) return done.error();
    return nlohmann::json();
  };
  c["register_listener"] = [](const nlohmann::json& args, CommandContext& context) -> CommandResult {
    auto event = args::required<std::string>(args, "event", "register_listener");
    if (!event) return event.error();
    auto handler = args::channel(args, "handler", "register_listener", context);
    if (!handler) return handler.error();
    // Only the channel's number is kept, and remove_listener takes that same kind of number as
    // "id". Without a page there is nothing to attach to, and the call still succeeds.
    if (context.page) context.page->register_listener(*event, handler->id());
    return nlohmann::json();
  };
  c["remove_listener"] = [](const nlohmann::json& args, CommandContext& context) -> CommandResult {
    auto event = args::required<std::string>(args, "event", "remove_listener");
    if (!event) return event.error();
    auto id = args::required<std::uint64_t>(args, "id", "remove_listener");
    if (!id) return id.error();
    if (context.page) context.page->remove_listener(*event, *id);
    return nlohmann::json();
  };
  return service;
}

}  // namespace ferroway::framework::bridge
