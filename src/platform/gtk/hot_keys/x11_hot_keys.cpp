#include "platform/gtk/hot_keys/x11_hot_keys.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <array>
#include <string>
#include <vector>

#include "platform/gtk/hot_keys/hot_key_keys.h"
#include "platform/gtk/window/window_activation.h"

namespace ferroway::platform::gtk {

namespace {

unsigned x_modifiers(std::uint32_t modifiers) {
  unsigned mask = 0;
  if (modifiers & framework::kHotKeyControl) mask |= ControlMask;
  if (modifiers & framework::kHotKeyShift) mask |= ShiftMask;
  if (modifiers & framework::kHotKeyAlt) mask |= Mod1Mask;
  if (modifiers & framework::kHotKeySuper) mask |= Mod4Mask;
  return mask;
}

// The modifier bits compared on a press: the lock keys are left out, so they do not change a match.
constexpr unsigned kComparedModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// The modifier bit the Num Lock key sets in the current mapping (commonly Mod2), or 0.
unsigned find_num_lock_mask(Display* display) {
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  if (!num_lock) return 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  unsigned mask = 0;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

std::string x_error_text(Display* display, int code) {
  std::array<char, 256> text{};
  XGetErrorText(display, code, text.data(), static_cast<int>(text.size()));
  return text.data();
}

}  // namespace

std::unique_ptr<X11HotKeys> X11HotKeys::create(GdkDisplay* display) {
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return std::unique_ptr<X11HotKeys>(new X11HotKeys(display, GDK_DISPLAY_XDISPLAY(display)));
}

X11HotKeys::X11HotKeys(GdkDisplay* gdk_display, Display* display)
    : gdk_display_(gdk_display), display_(display), root_(DefaultRootWindow(display)) {
  num_lock_mask_ = find_num_lock_mask(display_);
  // Held keys then repeat as presses alone, without a release before each.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display_, True, &supported);
  gdk_window_add_filter(nullptr, &X11HotKeys::filter, this);
}

X11HotKeys::~X11HotKeys() {
  gdk_window_remove_filter(nullptr, &X11HotKeys::filter, this);
  for (const auto& [id, grab] : grabs_) release(grab);
  XFlush(display_);
}

unsigned X11HotKeys::lock_variant(unsigned index) const {
  const std::array<unsigned, 4> variants = {0u, LockMask, num_lock_mask_, num_lock_mask_ | LockMask};
  return variants[index];
}

std::optional<framework::HotKeyRefusal> X11HotKeys::take(Grab& grab) {
  // GDK's key values are X key symbols.
  const guint keysym = hot_key_keyval(grab.hot_key.key);
  // The key that types this symbol in the current layout.
  grab.keycode = keysym == GDK_KEY_VoidSymbol ? 0 : XKeysymToKeycode(display_, keysym);
  if (!grab.keycode) {
    return framework::HotKeyRefusal{false, "no key of the current keyboard layout is " + grab.hot_key.key};
  }
  grab.modifiers = x_modifiers(grab.hot_key.modifiers);
  const unsigned variants = num_lock_mask_ ? 4 : 2;
  for (unsigned i = 0; i < variants; ++i) {
    gdk_x11_display_error_trap_push(gdk_display_);
    XGrabKey(display_, grab.keycode, grab.modifiers | lock_variant(i), root_, False, GrabModeAsync,
             GrabModeAsync);
    const int error = gdk_x11_display_error_trap_pop(gdk_display_);
    if (!error) continue;
    // Let go of the variants already taken: the combination is either held whole or not at all.
    gdk_x11_display_error_trap_push(gdk_display_);
    for (unsigned j = 0; j < i; ++j)
      XUngrabKey(display_, grab.keycode, grab.modifiers | lock_variant(j), root_);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
    // BadAccess: another client grabbed the same combination first.
    return framework::HotKeyRefusal{error == BadAccess, x_error_text(display_, error)};
  }
  return std::nullopt;
}

void X11HotKeys::release(const Grab& grab) {
  if (!grab.keycode) return;
  gdk_x11_display_error_trap_push(gdk_display_);
  for (unsigned i = 0; i < 4; ++i)
    XUngrabKey(display_, grab.keycode, grab.modifiers | lock_variant(i), root_);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_);
}

std::optional<framework::HotKeyRefusal> X11HotKeys::grab(const framework::HotKey& hot_key,
                                                         framework::HotKeyHandler handler) {
  Grab grab{hot_key, std::move(handler)};
  if (auto refused = take(grab)) return refused;
  grabs_[hot_key.id] = std::move(grab);
  return std::nullopt;
}

void X11HotKeys::ungrab(std::uint32_t id) {
  const auto it = grabs_.find(id);
  if (it == grabs_.end()) return;
  release(it->second);
  grabs_.erase(it);
  XFlush(display_);
}

void X11HotKeys::mapping_changed() {
  // The key that types a symbol, or the bit Num Lock sets, may have moved: let go under the old
  // mapping, then take again under the new one. A combination someone else took meanwhile stays lost.
  for (auto& [id, grab] : grabs_) release(grab);
  num_lock_mask_ = find_num_lock_mask(display_);
  for (auto& [id, grab] : grabs_) {
    grab.down = false;
    if (take(grab)) grab.keycode = 0;
  }
  XFlush(display_);
}

GdkFilterReturn X11HotKeys::filter(GdkXEvent* native, GdkEvent*, gpointer self) {
  return static_cast<X11HotKeys*>(self)->on_event(*static_cast<XEvent*>(native));
}

GdkFilterReturn X11HotKeys::on_event(XEvent& event) {
  if (event.type == MappingNotify) {
    if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier) {
      XRefreshKeyboardMapping(&event.xmapping);
      mapping_changed();
    }
    return GDK_FILTER_CONTINUE;
  }
  if (event.type != KeyPress && event.type != KeyRelease) return GDK_FILTER_CONTINUE;
  if (event.xkey.window != root_) return GDK_FILTER_CONTINUE;
  for (auto& [id, grab] : grabs_) {
    if (!grab.keycode || event.xkey.keycode != grab.keycode) continue;
    if (event.type == KeyPress) {
      if ((event.xkey.state & kComparedModifiers) != grab.modifiers) continue;
      // Held down, the key repeats: one press only.
      if (grab.down) return GDK_FILTER_REMOVE;
      grab.down = true;
      // The handler may ungrab (and so erase this entry): call a copy.
      const auto handler = grab.handler;
      // A window the handler brings forward asks with the time of this press, which the window
      // manager weighs against the focused client's last input.
      const ActivationScope pressed_now({.startup_id = {}, .time = static_cast<guint32>(event.xkey.time)});
      if (handler) handler(framework::HotKeyState::pressed);
      return GDK_FILTER_REMOVE;
    }
    if (!grab.down) continue;
    // Without detectable repeat a held key sends a release just before each repeated press.
    if (XEventsQueued(display_, QueuedAfterReading)) {
      XEvent next;
      XPeekEvent(display_, &next);
      if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
          next.xkey.time == event.xkey.time) {
        return GDK_FILTER_REMOVE;
      }
    }
    grab.down = false;
    const auto handler = grab.handler;
    if (handler) handler(framework::HotKeyState::released);
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace ferroway::platform::gtk
