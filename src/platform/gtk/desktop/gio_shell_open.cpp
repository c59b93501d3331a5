/*
 * Opens targets, starts programs and shows files in their folders through GIO. Paths are turned
 * into file URIs first, since both the default-handler launch and the file manager call take URIs.
 * Showing files tries the file manager over D-Bus and falls back to opening the containing
 * folders.
 */
#include "platform/gtk/desktop/gio_shell_open.h"

#include <gio/gio.h>

#include <set>

#include "platform/gtk/desktop/session_bus.h"

namespace ferroway::platform::gtk {
namespace {

// The file manager call is synchronous, so this bounds how long reveal() can block its caller on
// it: 10 seconds.
constexpr int kFileManagerTimeoutMs = 10'000;

// Takes ownership of error. The message is copied before the GError is freed, and fallback covers
// a call that failed without setting one.
Error take_error(GError* error, const char* fallback) {
  Error result{error && error->message ? error->message : fallback};
  g_clear_error(&error);
  return result;
}

// The URI of a file path (made absolute against the working folder).
std::string file_uri(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string result = uri ? uri : "";
  g_free(uri);
  g_object_unref(file);
  return result;
}

Result<void> launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return take_error(error, "cannot open the URI");
  }
  return {};
}

}  // namespace

Result<void> GioShellOpen::open(const std::string& target) {
  // A name such as notes.txt has no scheme and goes through file_uri, while text starting with
  // mailto: is passed on unchanged.
  const bool is_uri = g_uri_peek_scheme(target.c_str()) != nullptr;  // interned, not ours to free
  return launch_default(is_uri ? target : file_uri(target));
}

Result<void> GioShellOpen::open_with(const std::string& program, const std::string& parameters) {
  // The array must end in null. Parameters fill a single slot, so "-a -b" reaches the program as
  // one argument, not two.
  gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(parameters.c_str()), nullptr};
  GError* error = nullptr;
  // Without DO_NOT_REAP_CHILD GLib reaps the program itself; we never wait for it.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
    return take_error(error, "cannot start the program");
  }
  return {};
}

Result<void> GioShellOpen::reveal(const std::vector<std::string>& paths) {
  GError* error = nullptr;
  // A failed connection is not returned: error stays set, the bus block is skipped and the folder
  // fallback runs.
  GDBusConnection* bus = open_session_bus(nullptr, &error);
  if (bus) {
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& path : paths) g_variant_builder_add(&uris, "s", file_uri(path).c_str());
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
        kFileManagerTimeoutMs, nullptr, &error);
    g_object_unref(bus);
    if (reply) {
      g_variant_unref(reply);
      return {};
    }
    // Only the absence of a file manager leads to the fallback. Other failures, such as a timeout,
    // are returned, since a file manager may have received the request.
    const bool no_file_manager = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                                 g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    if (!no_file_manager) return take_error(error, "cannot show the items");
  }
  g_clear_error(&error);
  // No file manager to select the items: open each folder once.
  std::set<std::string> folders;
  // The set merges items that share a folder: /a/x and /a/y open /a once. The root has no parent,
  // so it stands for itself.
  for (const auto& path : paths) {
    GFile* file = g_file_new_for_path(path.c_str());
    GFile* parent = g_file_get_parent(file);
    gchar* folder = g_file_get_path(parent ? parent : file);
    folders.insert(folder ? folder : path);
    g_free(folder);
    if (parent) g_object_unref(parent);
    g_object_unref(file);
  }
  for (const auto& folder : folders) {
    // The first folder that fails ends the loop; those opened before it stay open.
    if (auto opened = launch_default(file_uri(folder)); !opened) return opened;
  }
  return {};
}

}  // namespace ferroway::platform::gtk
