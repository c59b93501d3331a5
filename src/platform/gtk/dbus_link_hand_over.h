#pragma once

#include <memory>

#include "integration/deep_link/link_hand_over.h"

namespace ferroway::platform::gtk {

// The hand-over over the session bus: the running copy owns the application identifier as a bus name
// and answers "Open" with a list of links; a later copy calls it.
std::shared_ptr<integration::LinkHandOver> make_dbus_link_hand_over();

}  // namespace ferroway::platform::gtk
