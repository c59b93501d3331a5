#include "platform/gtk/window/session_display.h"

#include <cstdlib>

namespace ferroway::platform::gtk {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace

SessionEnvironment session_environment() {
  return {variable("GDK_BACKEND"), variable("XDG_SESSION_TYPE"), variable("WAYLAND_DISPLAY")};
}

std::optional<std::string> display_backends(const SessionEnvironment& environment) {
  // GDK_BACKEND only chooses among the allowed backends: leave them all allowed.
  if (environment.gdk_backend) return std::nullopt;
  // An X session stays on X even where a compositor's socket is named (a nested one, say).
  if (environment.session_type == "x11") return "x11";
  // XWayland, should the compositor's socket not answer.
  if (environment.session_type == "wayland" || environment.wayland_display) return "wayland,x11";
  return "x11";
}

}  // namespace ferroway::platform::gtk
