#pragma once

// How the backend takes hot keys: a desktop-wide grab where the display lends one, or only the keys
// that reach the shell's own windows. choose_hot_key_backend picks one. Main thread only.

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>

#include "framework/backend.h"

namespace ferroway::platform::gtk {

class HotKeyMechanism {
 public:
  virtual ~HotKeyMechanism() = default;

  virtual std::optional<framework::HotKeyRefusal> grab(const framework::HotKey& hot_key,
                                                       framework::HotKeyHandler handler) = 0;
  virtual void ungrab(std::uint32_t id) = 0;

  // A key event of one of the shell's windows (press or release), before the window handles it;
  // true when it was a hot key's and is taken.
  virtual bool window_key(const GdkEventKey& event) {
    (void)event;
    return false;
  }
  // One of the shell's windows lost the keyboard focus: keys held down there are let go elsewhere.
  virtual void window_focus_lost() {}
};

}  // namespace ferroway::platform::gtk
