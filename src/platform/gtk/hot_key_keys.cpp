#include "platform/gtk/hot_key_keys.h"

#include <map>

#include "framework/backend.h"

namespace ferroway::platform::gtk {

guint hot_key_keyval(const std::string& code) {
  if (code.size() == 4 && code.starts_with("Key")) {
    return gdk_keyval_from_name(std::string(1, static_cast<char>(code[3] - 'A' + 'a')).c_str());
  }
  if (code.size() == 6 && code.starts_with("Digit")) return gdk_keyval_from_name(code.substr(5).c_str());
  if (code.size() >= 2 && code[0] == 'F' && code.find_first_not_of("0123456789", 1) == std::string::npos) {
    return gdk_keyval_from_name(code.c_str());
  }
  static const std::map<std::string, const char*> named = {
      {"Space", "space"},
      {"Enter", "Return"},
      {"Tab", "Tab"},
      {"Escape", "Escape"},
      {"Backspace", "BackSpace"},
      {"Delete", "Delete"},
      {"Insert", "Insert"},
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "Prior"},
      {"PageDown", "Next"},
      {"ArrowUp", "Up"},
      {"ArrowDown", "Down"},
      {"ArrowLeft", "Left"},
      {"ArrowRight", "Right"},
      {"Minus", "minus"},
      {"Equal", "equal"},
      {"Comma", "comma"},
      {"Period", "period"},
      {"Slash", "slash"},
      {"Semicolon", "semicolon"},
      {"Quote", "apostrophe"},
      {"Backquote", "grave"},
      {"BracketLeft", "bracketleft"},
      {"BracketRight", "bracketright"},
      {"Backslash", "backslash"},
  };
  const auto it = named.find(code);
  return it == named.end() ? GDK_KEY_VoidSymbol : gdk_keyval_from_name(it->second);
}

bool hot_key_modifiers_match(GdkModifierType state, std::uint32_t modifiers) {
  std::uint32_t held = 0;
  if (state & GDK_CONTROL_MASK) held |= framework::kHotKeyControl;
  if (state & GDK_SHIFT_MASK) held |= framework::kHotKeyShift;
  if (state & GDK_MOD1_MASK) held |= framework::kHotKeyAlt;
  // Super shows as the virtual modifier, the real one (commonly Mod4), or both.
  if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) held |= framework::kHotKeySuper;
  return held == modifiers;
}

}  // namespace ferroway::platform::gtk
