#include "platform/gtk/choose_hot_key_backend.h"

#include "platform/gtk/window_hot_keys.h"
#include "platform/gtk/x11_hot_keys.h"

namespace ferroway::platform::gtk {

std::unique_ptr<HotKeyMechanism> choose_hot_key_backend(GdkDisplay* display) {
  if (auto grab = X11HotKeys::create(display)) return grab;
  return std::make_unique<WindowHotKeys>();
}

}  // namespace ferroway::platform::gtk
