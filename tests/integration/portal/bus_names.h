/*
 * Asks the session bus one blocking yes-or-no question, so a test can poll until a service is up;
 * a missing bus or a failed call reads as not owned.
 */
#pragma once

#include <gio/gio.h>

namespace ferroway::testing {

// Whether name has an owner on the session bus.
inline bool bus_name_owned(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  // GLib writes an int-sized gboolean through this pointer, so a C++ bool would be too small.
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned;
}

}  // namespace ferroway::testing
