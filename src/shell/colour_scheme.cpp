/*
 * Forwards each colour scheme the backend reports to the main window's page.
 */
#include "shell/colour_scheme.h"

#include <string>

#include "shell/main_window.h"

namespace ferroway::shell {

void follow_desktop_colour_scheme(framework::Backend& backend, framework::EventBus& events) {
  // The callback keeps a reference to events, so the bus must outlive it.
  backend.follow_colour_scheme([&events](framework::ColourScheme shown) {
    events.emit_to(MAIN_WINDOW_LABEL, framework::kThemeChangedEvent,
                   std::string(framework::colour_scheme_name(shown)));
  });
}

}  // namespace ferroway::shell
