#include <gdk/gdkx.h>

#include "platform/gtk/window/window_raise.h"

namespace ferroway::platform::gtk {

void raise_on_x11(GtkWindow* window, const Activation& activation) {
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
