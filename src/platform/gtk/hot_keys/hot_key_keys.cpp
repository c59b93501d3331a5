#include "platform/gtk/hot_keys/hot_key_keys.h"

#include "framework/backend.h"
#include "integration/global_shortcut/portal_binding.h"

namespace ferroway::platform::gtk {

guint hot_key_keyval(const std::string& code) {
  return gdk_keyval_from_name(integration::keysym_name(code).c_str());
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
