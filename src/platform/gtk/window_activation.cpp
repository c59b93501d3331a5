#include "platform/gtk/window_activation.h"

#include <gdk/gdkx.h>

#include <cstdlib>
#include <utility>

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
  guint32 time = activation.time;
  if (time == GDK_CURRENT_TIME) time = time_in_startup_id(activation.startup_id);
  // An id made only to carry a time ("_TIME..." alone) names no start-up to end.
  if (!activation.startup_id.empty() && !activation.startup_id.starts_with("_TIME"))
    gtk_window_set_startup_id(window, activation.startup_id.c_str());
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (time == GDK_CURRENT_TIME && gdk_window && GDK_IS_X11_WINDOW(gdk_window))
    time = gdk_x11_get_server_time(gdk_window);
  gtk_window_present_with_time(window, time);
}

}  // namespace ferroway::platform::gtk
