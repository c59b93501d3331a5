/*
 * Blocking D-Bus calls and the helpers that prepare them. The launch data is read from the
 * environment into plain strings, which call_running_copy later packs into the platform data of a
 * single method call. That call goes to the object path derived from the same identifier that
 * serves as the bus name, so caller and server must both use app_object_path.
 */
#include "platform/gtk/desktop/app_bus_calls.h"

#include <cstdlib>

namespace ferroway::platform::gtk {

namespace {

constexpr const char* kInterface = "org.freedesktop.Application";
constexpr const char* kActivationToken = "activation-token";
constexpr const char* kStartupId = "desktop-startup-id";
constexpr gint kCallTimeoutMs = 10000;

}  // namespace

// Object paths allow no dashes, so "org.example.my-app" becomes "/org/example/my_app".
std::string app_object_path(const std::string& identifier) {
  std::string path = "/" + identifier;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

std::optional<guint32> bus_name_user(GDBusConnection* bus, const std::string& name) {
  GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetConnectionUnixUser",
                                                 g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
                                                 G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  // A timeout or a closed connection also ends here, indistinguishable from a name without an
  // owner.
  if (!answer) return std::nullopt;
  guint32 uid = 0;
  g_variant_get(answer, "(u)", &uid);
  g_variant_unref(answer);
  return uid;
}

LaunchData launch_data_from_environment() {
  LaunchData launch;
  // Copied at once, as later changes to the environment may invalidate the pointer; an unset
  // variable leaves the string empty.
  if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) launch.startup_id = id;
  if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN")) launch.token = token;
  return launch;
}

Result<void> call_running_copy(GDBusConnection* bus, const std::string& identifier,
                               const std::vector<std::string>& links, const std::string& action,
                               const LaunchData& launch) {
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE("a{sv}"));
  if (!launch.token.empty())
    g_variant_builder_add(&data, "{sv}", kActivationToken, g_variant_new_string(launch.token.c_str()));
  if (!launch.startup_id.empty())
    g_variant_builder_add(&data, "{sv}", kStartupId, g_variant_new_string(launch.startup_id.c_str()));
  GVariant* parameters = nullptr;
  const char* method = "Activate";
  // An action wins over links, which are then not sent. Whichever branch runs, g_variant_new
  // consumes the data builder, so it must be used only once.
  if (!action.empty()) {
    method = "ActivateAction";
    parameters = g_variant_new("(s@ava{sv})", action.c_str(),
                               g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0), &data);
  } else if (links.empty()) {
    parameters = g_variant_new("(a{sv})", &data);
  } else {
    method = "Open";
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& link : links) g_variant_builder_add(&uris, "s", link.c_str());
    parameters = g_variant_new("(asa{sv})", &uris, &data);
  }
  GError* error = nullptr;
  // The call takes over the floating parameters. Without auto-start, a copy that has just quit
  // gives an error instead of being launched by the bus.
  GVariant* answer = g_dbus_connection_call_sync(
      bus, identifier.c_str(), app_object_path(identifier).c_str(), kInterface, method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  if (!answer) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return Error{text};
  }
  g_variant_unref(answer);
  return {};
}

}  // namespace ferroway::platform::gtk
