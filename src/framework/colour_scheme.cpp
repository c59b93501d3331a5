#include "framework/colour_scheme.h"

namespace ferroway::framework {

std::string_view colour_scheme_name(ColourScheme scheme) {
  return scheme == ColourScheme::dark ? "dark" : "light";
}

std::optional<ColourScheme> portal_colour_scheme(std::uint32_t value) {
  switch (value) {
    case 1:
      return ColourScheme::dark;
    case 2:
      return ColourScheme::light;
    default:
      return std::nullopt;
  }
}

bool is_dark_theme_name(std::string_view theme_name) {
  // GTK names a theme's variant after a "-" or a ":" ("Adwaita-dark", "Adwaita:dark"), in any case.
  constexpr std::string_view dark = "dark";
  if (theme_name.size() < dark.size() + 2) return false;  // a name, a separator, "dark"
  const char before = theme_name[theme_name.size() - dark.size() - 1];
  if (before != '-' && before != ':') return false;
  for (std::size_t i = 0; i < dark.size(); ++i) {
    char c = theme_name[theme_name.size() - dark.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != dark[i]) return false;
  }
  return true;
}

bool wants_dark_variant(std::optional<ColourScheme> portal, bool toolkit_prefers_dark) {
  return portal ? *portal == ColourScheme::dark : toolkit_prefers_dark;
}

ColourScheme shown_colour_scheme(bool dark_variant, std::string_view theme_name) {
  return dark_variant || is_dark_theme_name(theme_name) ? ColourScheme::dark : ColourScheme::light;
}

}  // namespace ferroway::framework
