#pragma once

// Which way the shell takes its desktop-wide keys: an X11 grab in an X session; on any other display
// (a Wayland session) the desktop's GlobalShortcuts portal, whose presence the portal client learns
// without holding up start-up.

#include <gdk/gdk.h>

namespace ferroway::platform::gtk {

enum class HotKeyMechanism { x11_grab, desktop_portal };

HotKeyMechanism hot_key_mechanism(GdkDisplay* display);

}  // namespace ferroway::platform::gtk
