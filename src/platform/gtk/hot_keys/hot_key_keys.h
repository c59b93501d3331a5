#pragma once

// The key symbols of the physical keys hot keys name ("KeyK", "Digit1", "F5", "ArrowUp").

#include <gdk/gdk.h>

#include <cstdint>
#include <string>

namespace ferroway::platform::gtk {

// The symbol the key types without modifiers in a US layout, or GDK_KEY_VoidSymbol.
guint hot_key_keyval(const std::string& code);

// Whether the event's modifiers are exactly the hot key's (framework::kHotKey* bits); the lock keys
// do not count.
bool hot_key_modifiers_match(GdkModifierType state, std::uint32_t modifiers);

}  // namespace ferroway::platform::gtk
