#pragma once

// Which display the shell opens: a Wayland client in a Wayland session, an X client in an X session.

#include <optional>
#include <string>

namespace ferroway::platform::gtk {

struct SessionEnvironment {
  std::optional<std::string> gdk_backend;      // GDK_BACKEND
  std::optional<std::string> session_type;     // XDG_SESSION_TYPE
  std::optional<std::string> wayland_display;  // WAYLAND_DISPLAY
};

SessionEnvironment session_environment();

// The display backends GDK may try, in order ("wayland,x11" or "x11"); nothing when the user's own
// GDK_BACKEND decides.
std::optional<std::string> display_backends(const SessionEnvironment& environment);

}  // namespace ferroway::platform::gtk
