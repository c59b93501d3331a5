/*
 * Builds the "event" and "resources" services. The event commands check the name and target from
 * the page's arguments, then pass the work to the shared EventBus: listen and unlisten act for the
 * calling document, while emit and emit_to publish to listeners. The "resources" service has one
 * command, which closes a handle in the calling page's own table. Argument errors return before
 * the bus or the table is touched.
 */
#include "framework/bridge/args.h"
#include "framework/bridge/core/core_services.h"
#include "framework/bridge/page_link.h"

namespace ferroway::framework::bridge {
namespace {

// A target is a label, or an object with a "label" key; "Any" (or no label) means every label.
Result<std::optional<std::string>> read_target(const nlohmann::json& args, std::string_view command) {
  // An empty optional is the result for "every label", distinct from an error: no target, null, {}
  // and "Any" all end there, while "main" and {"label":"main"} both give "main". Other types, such
  // as a number, are refused.
  const auto it = args.find("target");
  if (it == args.end() || it->is_null()) return std::optional<std::string>{};
  std::optional<std::string> label;
  if (it->is_string()) {
    label = it->get<std::string>();
  } else if (it->is_object()) {
    auto read = args::optional<std::string>(*it, "label", command);
    if (!read) return read.error();
    label = std::move(*read);
  } else {
    return Error{texts::invalid_args(
        "target", command,
        "expected a label or an object with a label, found " + std::string(it->type_name()))};
  }
  // This runs after both forms are read, so "Any" means the same as a plain string and inside an
  // object. An empty optional simply compares unequal.
  if (label == "Any") label.reset();
  return label;
}

Result<std::string> read_event_name(const nlohmann::json& args, std::string_view command) {
  auto name = args::required<std::string>(args, "event", command);
  if (!name) return name;
  if (!is_valid_event_name(*name)) return Error{std::string(kInvalidEventName)};
  return name;
}

// A missing payload becomes JSON null, so listeners cannot tell it from an explicit null.
nlohmann::json payload_of(const nlohmann::json& args) {
  const auto it = args.find("payload");
  return it == args.end() ? nlohmann::json() : *it;
}

}  // namespace

Service make_event_service(EventBus& events, std::shared_ptr<BridgeHost> host) {
  Service service;
  service.name = "event";
  auto& c = service.commands;
  // The bus is captured by reference and must outlive every copy of these commands, including the
  // copy each running task carries.
  c["listen"] = [&events, host](const nlohmann::json& args, CommandContext& context) -> CommandResult {
    auto name = read_event_name(args, "listen");
    if (!name) return name.error();
    auto target = read_target(args, "listen");
    if (!target) return target.error();
    auto handler = args::required<std::uint64_t>(args, "handler", "listen");
    if (!handler) return handler.error();
    if (!context.page) return Error{"no page to listen for"};
    // The listener is tied to the document's address, so the bus can drop it once that document is
    // replaced. The answer is the id that unlisten expects as "eventId".
    return nlohmann::json(
        events.listen_page(std::move(*name), context.page->address(), *handler, std::move(*target), host));
  };
  c["unlisten"] = [&events](const nlohmann::json& args, CommandContext& context) -> CommandResult {
    auto name = read_event_name(args, "unlisten");
    if (!name) return name.error();
    auto id = args::required<std::uint64_t>(args, "eventId", "unlisten");
    if (!id) return id.error();
    // The caller's own address goes along with the id, so the bus can tell whose listener is
    // meant. The answer is null whether or not anything was removed.
    if (context.page) events.unlisten_page(*name, *id, context.page->address());
    return nlohmann::json();
  };
  c["emit"] = [&events](const nlohmann::json& args, CommandContext&) -> CommandResult {
    auto name = read_event_name(args, "emit");
    if (!name) return name.error();
    events.emit(*name, payload_of(args));
    return nlohmann::json();
  };
  c["emit_to"] = [&events](const nlohmann::json& args, CommandContext&) -> CommandResult {
    auto name = read_event_name(args, "emit_to");
    if (!name) return name.error();
    auto target = read_target(args, "emit_to");
    if (!target) return target.error();
    // The first dereference opens the Result, the second the optional label: "main" goes to
    // emit_to, while "Any" or no target becomes a plain emit.
    if (*target) {
      events.emit_to(**target, *name, payload_of(args));
    } else {
      events.emit(*name, payload_of(args));
    }
    return nlohmann::json();
  };
  return service;
}

Service make_resources_service() {
  Service service;
  service.name = "resources";
  service.commands["close"] = [](const nlohmann::json& args, CommandContext& context) -> CommandResult {
    auto rid = args::required<ResourceId>(args, "rid", "close");
    if (!rid) return rid.error();
    // Without a table no id can be valid, so the call gets the invalid-id error.
    if (!context.resources) return Error{texts::invalid_resource_id(*rid)};
    auto closed = context.resources->close(*rid);
    if (!closed) return closed.error();
    return nlohmann::json();
  };
  return service;
}

}  // namespace ferroway::framework::bridge
