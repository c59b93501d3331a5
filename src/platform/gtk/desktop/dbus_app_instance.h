#pragma once

#include <memory>

#include "integration/os/app_instance.h"

namespace ferroway::platform::gtk {

// One copy per session over the session bus: the running copy owns the application identifier as a bus
// name and serves org.freedesktop.Application at its object path ("/com/balvek/ferroway"); a later copy
// calls Activate or Open there. The launcher's start-up id and activation token are read from the
// environment when this is made, before the display is opened (which takes the id away), and travel in
// the calls' platform data.
std::shared_ptr<integration::AppInstance> make_dbus_app_instance();

}  // namespace ferroway::platform::gtk
