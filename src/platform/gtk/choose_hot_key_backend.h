#pragma once

#include <gdk/gdk.h>

#include <memory>

#include "platform/gtk/hot_key_mechanism.h"

namespace ferroway::platform::gtk {

// The hot-key mechanism display offers, best first: the desktop-wide grab of an X11 display; else
// only the keys of the shell's own windows.
std::unique_ptr<HotKeyMechanism> choose_hot_key_backend(GdkDisplay* display);

}  // namespace ferroway::platform::gtk
