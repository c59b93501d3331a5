#include "platform/gtk/hot_key_mechanism.h"

#include <gdk/gdkx.h>

namespace ferroway::platform::gtk {

HotKeyMechanism hot_key_mechanism(GdkDisplay* display) {
  return display && GDK_IS_X11_DISPLAY(display) ? HotKeyMechanism::x11_grab : HotKeyMechanism::desktop_portal;
}

}  // namespace ferroway::platform::gtk
