#include <mutex>
#include <set>

#include "framework/bridge/args.h"
#include "framework/bridge/core/core_services.h"

namespace ferroway::framework::bridge {
namespace {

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
  auto shared = std::make_shared<const AppInfo>(std::move(info));
  // Listeners a page registered for application events ("back button" and the like); desktop
  // platforms raise none, so they are only kept until removed.
  struct Listeners {
    std::mutex mutex;
    std::set<std::pair<std::string, std::uint64_t>> registered;
  };
  auto listeners = std::make_shared<Listeners>();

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
  c["register_listener"] = [listeners](const nlohmann::json& args, CommandContext& context) -> CommandResult {
    auto event = args::required<std::string>(args, "event", "register_listener");
    if (!event) return event.error();
    auto handler = args::channel(args, "handler", "register_listener", context);
    if (!handler) return handler.error();
    std::lock_guard lock(listeners->mutex);
    listeners->registered.emplace(*event, handler->id());
    return nlohmann::json();
  };
  c["remove_listener"] = [listeners](const nlohmann::json& args, CommandContext&) -> CommandResult {
    auto event = args::required<std::string>(args, "event", "remove_listener");
    if (!event) return event.error();
    auto id = args::required<std::uint64_t>(args, "id", "remove_listener");
    if (!id) return id.error();
    std::lock_guard lock(listeners->mutex);
    listeners->registered.erase({*event, *id});
    return nlohmann::json();
  };
  return service;
}

}  // namespace ferroway::framework::bridge
