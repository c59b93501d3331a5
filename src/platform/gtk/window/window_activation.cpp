#include "platform/gtk/window/window_activation.h"

#include <gdk/gdkwayland.h>

#include <cstdlib>
#include <utility>

#include "platform/gtk/window/window_raise.h"

namespace ferroway::platform::gtk {

namespace {

const Activation* current = nullptr;

}  // namespace

ActivationScope::ActivationScope(Activation activation)
    : outer_(current), activation_(std::move(activation)) {
  current = &activation_;
}

ActivationScope::~ActivationScope() {
  current = outer_;
}

guint32 time_in_startup_id(const std::string& startup_id) {
  const auto at = startup_id.rfind("_TIME");
  if (at == std::string::npos) return GDK_CURRENT_TIME;
  const char* digits = startup_id.c_str() + at + 5;
  char* end = nullptr;
  const unsigned long time = std::strtoul(digits, &end, 10);
  if (end == digits || *end != '\0') return GDK_CURRENT_TIME;
  return static_cast<guint32>(time);
}

void present_window(GtkWindow* window) {
  const Activation none;
  const Activation& activation = current ? *current : none;
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) {
    raise_on_wayland(window, activation);
  } else {
    raise_on_x11(window, activation);
  }
}

}  // namespace ferroway::platform::gtk
