#pragma once

#include <gdk/gdk.h>

#include <memory>
#include <string>

#include "platform/gtk/hot_keys/hot_key_mechanism.h"

namespace ferroway::platform::gtk {

// The hot-key mechanism display offers, best first: the desktop-wide grab of an X11 display; else the
// desktop's GlobalShortcuts portal, for the application app_id; without it only the keys of the shell's
// own windows.
std::unique_ptr<HotKeyMechanism> choose_hot_key_backend(GdkDisplay* display, const std::string& app_id);

}  // namespace ferroway::platform::gtk
