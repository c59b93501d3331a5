#pragma once

#include <memory>

#include "integration/os/app_instance.h"

namespace ferroway::platform::gtk {

// The front program's side of one copy per session, with GIO alone: it asks whether a copy of this user
// owns the name and hands that copy the same calls and launcher data the shell would. It never claims
// the name (the shell it starts does) and leaves the environment as it found it for that shell.
std::shared_ptr<integration::AppInstance> make_front_app_instance();

}  // namespace ferroway::platform::gtk
