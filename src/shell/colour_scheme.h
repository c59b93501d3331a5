#pragma once

#include "framework/backend.h"
#include "framework/bridge/events.h"

namespace ferroway::shell {

// The MainWindow follows the desktop's light or dark preference; its page hears each change of what
// the window shows as one "window://theme-changed" event, "light" or "dark", sent to "main".
void follow_desktop_colour_scheme(framework::Backend& backend, framework::EventBus& events);

}  // namespace ferroway::shell
