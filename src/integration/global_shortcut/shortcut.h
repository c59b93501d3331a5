#pragma once

// A system-wide shortcut: modifiers plus one key, and the hot-key number that names the combination.
// Pages name shortcuts in text ("Control+K", "ctrl+shift+f5"); the parser is our own, so its names and
// its errors are ours too.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/backend.h"

namespace ferroway::integration {

inline constexpr std::uint32_t kModifierAlt = framework::kHotKeyAlt;
inline constexpr std::uint32_t kModifierControl = framework::kHotKeyControl;
inline constexpr std::uint32_t kModifierShift = framework::kHotKeyShift;
inline constexpr std::uint32_t kModifierSuper = framework::kHotKeySuper;

struct Shortcut {
  std::uint32_t modifiers = 0;
  std::string key;                // the physical key's code name: "KeyK", "Digit1", "F5", "ArrowUp"
  std::uint32_t virtual_key = 0;  // the key's Windows virtual-key code
  // The action's name and description where the desktop binds actions by name (see HotKey).
  std::string action_name;
  std::string action_description;

  // The hot-key number: modifiers and virtual key in one value, so equal combinations share it.
  std::uint32_t id() const { return (modifiers << 16) | virtual_key; }
  // "Control+Shift+K": modifiers in a fixed order, then the key's short name.
  std::string text() const;
  // The modifiers, the key and the hot-key number, for errors about this shortcut.
  std::string description() const;

  bool operator==(const Shortcut& other) const { return id() == other.id(); }
};

// Parses "Modifier+...+Key": names are case-insensitive and may be padded with spaces.
Result<Shortcut> parse_shortcut(std::string_view text);

// Control+K, the command palette's combination, named "command-palette".
Shortcut command_palette_combination();

}  // namespace ferroway::integration
