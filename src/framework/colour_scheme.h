#pragma once

// The desktop's light or dark preference and what the windows show of it. The desktop says it
// through its settings portal (org.freedesktop.appearance color-scheme); where the portal is absent or
// has no preference, the toolkit's own setting (a preference for the dark variant, or a dark theme)
// decides. Pages hear each change of what the windows show as one "window://theme-changed" event.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ferroway::framework {

enum class ColourScheme { light, dark };

inline constexpr std::string_view kThemeChangedEvent = "window://theme-changed";

// "light" or "dark": the page's theme query and the event's payload.
std::string_view colour_scheme_name(ColourScheme scheme);

// The portal's color-scheme: 1 prefers dark, 2 prefers light; 0 (no preference) and values the portal
// may add later say nothing.
std::optional<ColourScheme> portal_colour_scheme(std::uint32_t value);

// A theme that is dark in itself ("Adwaita-dark", "Yaru:dark"): the windows show dark whatever the
// preference.
bool is_dark_theme_name(std::string_view theme_name);

// Whether the windows ask the toolkit for its dark variant: the portal's preference when it has one,
// otherwise the toolkit's own setting as the desktop gave it.
bool wants_dark_variant(std::optional<ColourScheme> portal, bool toolkit_prefers_dark);

// What the windows show with that request and that theme.
ColourScheme shown_colour_scheme(bool dark_variant, std::string_view theme_name);

// Tells a change of what the windows show from a repeat of it; starts at what they showed first.
class ColourSchemeChanges {
 public:
  explicit ColourSchemeChanges(ColourScheme first) : shown_(first) {}
  // True when now differs from what was shown before.
  bool update(ColourScheme now) {
    if (now == shown_) return false;
    shown_ = now;
    return true;
  }
  ColourScheme shown() const { return shown_; }

 private:
  ColourScheme shown_;
};

}  // namespace ferroway::framework
