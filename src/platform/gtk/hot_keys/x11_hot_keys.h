#pragma once

// System-wide hot keys on X11: a passive grab of the key on the root window, for exactly the asked
// modifiers, also with Caps Lock and Num Lock on so the lock keys do not break it. Grabbed again when
// the keyboard mapping changes. Main thread only.

#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include <map>
#include <memory>
#include <optional>

#include "framework/backend.h"
#include "platform/gtk/hot_keys/hot_key_mechanism.h"

namespace ferroway::platform::gtk {

class X11HotKeys final : public HotKeyMechanism {
 public:
  // Nothing when display is not an X11 display.
  static std::unique_ptr<X11HotKeys> create(GdkDisplay* display);
  ~X11HotKeys() override;
  X11HotKeys(const X11HotKeys&) = delete;
  X11HotKeys& operator=(const X11HotKeys&) = delete;

  std::optional<framework::HotKeyRefusal> grab(const framework::HotKey& hot_key,
                                               framework::HotKeyHandler handler) override;
  void ungrab(std::uint32_t id) override;

 private:
  struct Grab {
    framework::HotKey hot_key;
    framework::HotKeyHandler handler;
    KeyCode keycode = 0;
    unsigned modifiers = 0;  // X modifier mask
    bool down = false;       // pressed and not yet released: later presses are the key repeating
  };
  X11HotKeys(GdkDisplay* gdk_display, Display* display);
  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent* event, gpointer self);
  GdkFilterReturn on_event(XEvent& event);
  std::optional<framework::HotKeyRefusal> take(Grab& grab);
  void release(const Grab& grab);
  void mapping_changed();
  unsigned lock_variant(unsigned index) const;

  GdkDisplay* gdk_display_;
  Display* display_;
  Window root_;
  unsigned num_lock_mask_ = 0;
  std::map<std::uint32_t, Grab> grabs_;
};

}  // namespace ferroway::platform::gtk
