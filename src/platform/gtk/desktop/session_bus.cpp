/*
 * Finds the session bus address and opens a separate connection to it, either blocking or through
 * the main loop.
 */
#include "platform/gtk/desktop/session_bus.h"

namespace ferroway::platform::gtk {

namespace {

// The message bus flag makes GDBus send the opening Hello call, which a bus requires before it
// accepts other messages.
constexpr auto kFlags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

}  // namespace

GDBusConnection* open_session_bus(GCancellable* cancellable, GError** error) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable, error);
  if (!address) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address, kFlags, nullptr, cancellable, error);
  g_free(address);
  return bus;
}

bool open_session_bus_async(GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
  // The address lookup blocks even here and ignores cancellable; only the connecting is
  // asynchronous.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return false;
  g_dbus_connection_new_for_address(address, kFlags, nullptr, cancellable, done, data);
  g_free(address);
  return true;
}

}  // namespace ferroway::platform::gtk
