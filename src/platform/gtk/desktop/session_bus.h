#pragma once

// A connection of our own to the session bus. The process-wide shared connection ends the process
// when the bus goes away; the desktop services' calls must never take the shell down with them.

#include <gio/gio.h>

namespace ferroway::platform::gtk {

// A new connection (caller owns it), or null with error set.
GDBusConnection* open_session_bus(GCancellable* cancellable, GError** error);

// The same, through the loop: done hears the outcome, which g_dbus_connection_new_for_address_finish
// takes. False, and done never called, when the session bus has no address.
bool open_session_bus_async(GCancellable* cancellable, GAsyncReadyCallback done, gpointer data);

// Whether a call failed only because its owner cancelled it (and may be gone).
inline bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// The desktop portal's frontend on the session bus.
inline constexpr const char* kDesktopPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kDesktopPortalPath = "/org/freedesktop/portal/desktop";

}  // namespace ferroway::platform::gtk
