#pragma once

// A connection of our own to the session bus. The process-wide shared connection ends the process
// when the bus goes away; the desktop services' calls must never take the shell down with them.

#include <gio/gio.h>

namespace ferroway::platform::gtk {

// A new connection (caller owns it), or null with error set.
GDBusConnection* open_session_bus(GCancellable* cancellable, GError** error);

}  // namespace ferroway::platform::gtk
