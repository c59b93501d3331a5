#pragma once

// Bringing a window forward, one way for each kind of display. Main thread only.

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/window/window_activation.h"

namespace ferroway::platform::gtk {

// X11: never asks with a time of 0 (a window manager with focus-stealing prevention refuses that):
// without an activation it asks with the X server's current time, as for a request the user just
// made. A real start-up id is set on the window, which ends the launcher's start-up feedback.
void raise_on_x11(GtkWindow* window, const Activation& activation);

// Wayland: the compositor decides by the activation token; the one in scope goes with the request.
void raise_on_wayland(GtkWindow* window, const Activation& activation);

// The activation token a launcher started this copy with (XDG_ACTIVATION_TOKEN), for its first
// window. Nothing on X11, where the display takes the launcher's start-up id itself.
void take_launch_token(const std::string& token);

}  // namespace ferroway::platform::gtk
