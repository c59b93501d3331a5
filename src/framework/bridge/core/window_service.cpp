/*
 * Builds the command tables of the window and webview services, through which a page reads and
 * controls desktop windows. Commands about one window go through state_command or action_command,
 * which pick a label, look the window up in the host and only then answer or act. The window list,
 * monitor searches and cursor are queried from the host directly. The stored functions share
 * ownership of the host, so they stay usable after the maker returns.
 */
#include <functional>

#include "framework/bridge/args.h"
#include "framework/bridge/core/core_services.h"

namespace ferroway::framework::bridge {
namespace {

constexpr std::string_view kWindowNotFound = "window not found";

nlohmann::json point_json(Point p) {
  return {{"x", p.x}, {"y", p.y}};
}
nlohmann::json size_json(Size s) {
  return {{"width", s.width}, {"height", s.height}};
}

nlohmann::json monitor_json(const MonitorInfo& m) {
  return {
      {"name", m.name},
      {"position", point_json(m.position)},
      {"size", size_json(m.size)},
      {"workArea", {{"position", point_json(m.work_area_position)}, {"size", size_json(m.work_area_size)}}},
      {"scaleFactor", m.scale_factor}};
}

// The window a command addresses: "label" when given, else the caller's own window.
Result<std::string> target_label(const nlohmann::json& args, std::string_view command,
                                 const CommandContext& context) {
  // A failed read of "label" is returned as an error. Falling back to the caller's window here
  // would let a malformed call act on the wrong window.
  auto label = args::optional<std::string>(args, "label", command);
  if (!label) return label.error();
  return label->value_or(context.window_label);
}

using StateAnswer = std::function<nlohmann::json(const WindowState&, BridgeHost&)>;

// Wraps a read as a command. The label is resolved on each call, so one stored function serves
// every window. The answer also gets the host, for reads that need a second query, such as
// current_monitor.
CommandFn state_command(std::shared_ptr<BridgeHost> host, std::string command, StateAnswer answer) {
  return [host, command = std::move(command), answer = std::move(answer)](
             const nlohmann::json& args, CommandContext& context) -> CommandResult {
    auto label = target_label(args, command, context);
    if (!label) return label.error();
    // No host and no such window both end as an empty state. So does a main-thread host that ran
    // out of patience, so a busy main thread is also reported as a missing window.
    const auto state = host ? host->window_state(*label) : std::nullopt;
    if (!state) return Error{std::string(kWindowNotFound)};
    return answer(*state, *host);
  };
}

using Action = std::function<Result<void>(BridgeHost&, const std::string& label)>;

// Wraps a change to a window as a command. The window must exist before the action runs, but it
// may close in between, so the action's own error is passed on too. Success answers JSON null.
CommandFn action_command(std::shared_ptr<BridgeHost> host, std::string command, Action action) {
  return [host, command = std::move(command), action = std::move(action)](
             const nlohmann::json& args, CommandContext& context) -> CommandResult {
    auto label = target_label(args, command, context);
    if (!label) return label.error();
    if (!host || !host->window_state(*label)) return Error{std::string(kWindowNotFound)};
    auto done = action(*host, *label);
    if (!done) return done.error();
    return nlohmann::json();
  };
}

// The first monitor with that name wins. The list is a temporary that ends with the loop, so the
// match is returned as a copy.
std::optional<MonitorInfo> monitor_named(BridgeHost& host, const std::string& name) {
  for (auto& m : host.monitors()) {
    if (m.name == name) return m;
  }
  return std::nullopt;
}

}  // namespace

Service make_window_service(std::shared_ptr<BridgeHost> host) {
  Service service;
  service.name = "window";
  auto& c = service.commands;
  // The lambda borrows host and c only while the table is being built. What gets stored holds its
  // own host pointer and the member pointer by value, so nothing refers back to this frame.
  auto flag = [&](const char* name, bool WindowState::*field) {
    c[name] = state_command(host, name, [field](const WindowState& s, BridgeHost&) { return s.*field; });
  };
  flag("is_visible", &WindowState::visible);
  flag("is_focused", &WindowState::focused);
  flag("is_maximized", &WindowState::maximized);
  flag("is_minimized", &WindowState::minimized);
  flag("is_fullscreen", &WindowState::fullscreen);
  flag("is_decorated", &WindowState::decorated);
  flag("is_resizable", &WindowState::resizable);
  flag("is_always_on_top", &WindowState::always_on_top);
  flag("is_closable", &WindowState::closable);
  flag("is_minimizable", &WindowState::minimizable);
  flag("is_maximizable", &WindowState::maximizable);
  flag("is_enabled", &WindowState::enabled);

  c["title"] = state_command(host, "title", [](const WindowState& s, BridgeHost&) { return s.title; });
  c["theme"] = state_command(host, "theme", [](const WindowState& s, BridgeHost&) { return s.theme; });
  c["scale_factor"] =
      state_command(host, "scale_factor", [](const WindowState& s, BridgeHost&) { return s.scale_factor; });
  c["inner_position"] = state_command(
      host, "inner_position", [](const WindowState& s, BridgeHost&) { return point_json(s.inner_position); });
  c["outer_position"] = state_command(
      host, "outer_position", [](const WindowState& s, BridgeHost&) { return point_json(s.outer_position); });
  c["inner_size"] = state_command(host, "inner_size",
                                  [](const WindowState& s, BridgeHost&) { return size_json(s.inner_size); });
  c["outer_size"] = state_command(host, "outer_size",
                                  [](const WindowState& s, BridgeHost&) { return size_json(s.outer_size); });
  c["current_monitor"] = state_command(host, "current_monitor", [](const WindowState& s, BridgeHost& h) {
    // The state names its monitor, so the host is asked again for the list. If no monitor has that
    // name, say because it was unplugged between the two queries, the answer is null.
    const auto m = monitor_named(h, s.monitor);
    return m ? monitor_json(*m) : nlohmann::json();
  });

  c["show"] = action_command(host, "show",
                             [](BridgeHost& h, const std::string& l) { return h.set_visible(l, true); });
  c["hide"] = action_command(host, "hide",
                             [](BridgeHost& h, const std::string& l) { return h.set_visible(l, false); });
  c["set_focus"] =
      action_command(host, "set_focus", [](BridgeHost& h, const std::string& l) { return h.focus(l); });
  c["internal_toggle_maximize"] =
      action_command(host, "internal_toggle_maximize",
                     [](BridgeHost& h, const std::string& l) { return h.toggle_maximize(l); });

  c["get_all_windows"] = [host](const nlohmann::json&, CommandContext&) -> CommandResult {
    return host ? nlohmann::json(host->window_labels()) : nlohmann::json::array();
  };
  c["available_monitors"] = [host](const nlohmann::json&, CommandContext&) -> CommandResult {
    // Starts as an array so that having no monitors gives [] and not null, which is what a default
    // JSON value would give.
    nlohmann::json list = nlohmann::json::array();
    if (host) {
      for (const auto& m : host->monitors()) list.push_back(monitor_json(m));
    }
    return list;
  };
  c["primary_monitor"] = [host](const nlohmann::json&, CommandContext&) -> CommandResult {
    if (host) {
      for (const auto& m : host->monitors()) {
        if (m.primary) return monitor_json(m);
      }
    }
    return nlohmann::json();
  };
  c["monitor_from_point"] = [host](const nlohmann::json& args, CommandContext&) -> CommandResult {
    auto x = args::required<double>(args, "x", "monitor_from_point");
    if (!x) return x.error();
    auto y = args::required<double>(args, "y", "monitor_from_point");
    if (!y) return y.error();
    if (host) {
      for (const auto& m : host->monitors()) {
        // The right and bottom edges are excluded so that touching monitors do not both claim a
        // point. With two 1920 wide monitors side by side at x 0 and 1920, x = 1920 fails 1920 <
        // 1920 on the first and matches the second. A point on no monitor gives null.
        if (*x >= m.position.x && *x < m.position.x + m.size.width && *y >= m.position.y &&
            *y < m.position.y + m.size.height) {
          return monitor_json(m);
        }
      }
    }
    return nlohmann::json();
  };
  c["cursor_position"] = [host](const nlohmann::json&, CommandContext&) -> CommandResult {
    const auto p = host ? host->cursor_position() : std::nullopt;
    if (!p) return Error{"cursor position unavailable"};
    return point_json(*p);
  };
  // Names of mobile platforms' activities and scenes: a desktop window has none.
  c["activity_name"] = [](const nlohmann::json&, CommandContext&) -> CommandResult {
    return nlohmann::json();
  };
  c["scene_identifier"] = [](const nlohmann::json&, CommandContext&) -> CommandResult {
    return nlohmann::json();
  };
  return service;
}

Service make_webview_service(std::shared_ptr<BridgeHost> host) {
  Service service;
  service.name = "webview";
  auto& c = service.commands;
  // One web view per window, labelled like its window.
  c["get_all_webviews"] = [host](const nlohmann::json&, CommandContext&) -> CommandResult {
    nlohmann::json list = nlohmann::json::array();
    if (host) {
      // Both fields carry the window's label, which the webview commands below pass to
      // window_state.
      for (const auto& label : host->window_labels())
        list.push_back({{"label", label}, {"windowLabel", label}});
    }
    return list;
  };
  c["webview_position"] = state_command(host, "webview_position", [](const WindowState& s, BridgeHost&) {
    return point_json(s.webview_position);
  });
  c["webview_size"] = state_command(
      host, "webview_size", [](const WindowState& s, BridgeHost&) { return size_json(s.webview_size); });
  c["internal_toggle_devtools"] =
      action_command(host, "internal_toggle_devtools",
                     [](BridgeHost& h, const std::string& l) { return h.toggle_devtools(l); });
  return service;
}

}  // namespace ferroway::framework::bridge
