#pragma once

// How a hot key is put to a desktop that binds shortcuts by name through its GlobalShortcuts portal:
// an id the desktop keeps the user's choice of key under, a description it shows, and the key we
// would like, in the freedesktop shortcuts form ("CTRL+k"). The desktop may bind another key.

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/backend.h"

namespace ferroway::integration {

struct PortalShortcut {
  std::string id;
  std::string description;
  std::string preferred_trigger;
};

// The hot key's own name and description when it has them; else both made from its combination
// ("page-control-shift-p", "Page shortcut Control+Shift+P").
PortalShortcut portal_shortcut(const framework::HotKey& hot_key);

// The keysym name of a physical key's code name: "KeyK" is "k", "PageUp" "Page_Up"; function keys
// ("F5") and unknown names are given back as they are.
std::string keysym_name(std::string_view key);

// "CTRL+SHIFT+p": the modifiers' names, then the key's keysym name.
std::string portal_trigger(std::uint32_t modifiers, std::string_view key);

// The object path the portal gives a request or session that the connection with unique_name
// (":1.42") made with token: "/org/freedesktop/portal/desktop/<kind>/1_42/<token>".
std::string portal_object_path(std::string_view kind, std::string_view unique_name, std::string_view token);

}  // namespace ferroway::integration
