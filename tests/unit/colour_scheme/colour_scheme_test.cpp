// What the window shows from the portal's preference and GTK's own setting, and which of its
// updates are changes.
#include "framework/colour_scheme.h"

#include <gtest/gtest.h>

#include <vector>

namespace ferroway::framework {
namespace {

constexpr auto light = ColourScheme::light;
constexpr auto dark = ColourScheme::dark;

TEST(ColourScheme, ThePortalsValuesMapToAPreferenceOrToNone) {
  EXPECT_EQ(portal_colour_scheme(1), dark);
  EXPECT_EQ(portal_colour_scheme(2), light);
  for (const std::uint32_t says_nothing : {0u, 3u, 0xffffffffu}) {
    EXPECT_EQ(portal_colour_scheme(says_nothing), std::nullopt) << says_nothing;
  }
}

TEST(ColourScheme, TheThemesOwnVariantIsReadFromItsName) {
  for (const char* name : {"Adwaita-dark", "Adwaita:dark", "Yaru-Dark", "Arc-DARK"}) {
    EXPECT_TRUE(is_dark_theme_name(name)) << name;
  }
  for (const char* name :
       {"", "dark", "-dark", "Adwaita", "Darkness", "Adwaita-darker", "Adwaitadark", "Arc-Dark-solid"}) {
    EXPECT_FALSE(is_dark_theme_name(name)) << name;
  }
}

TEST(ColourScheme, ThePortalDecidesAndGtkAnswersWhenItHasNoPreference) {
  struct Case {
    std::optional<ColourScheme> portal;
    bool gtk_prefers_dark;
    const char* theme;
    ColourScheme shown;
  };
  const std::vector<Case> cases = {
      {dark, false, "Adwaita", dark},
      {light, true, "Adwaita", light},
      {std::nullopt, true, "Adwaita", dark},
      {std::nullopt, false, "Adwaita", light},
      // A theme dark in itself stays dark, whatever the preference.
      {light, false, "Adwaita-dark", dark},
      {std::nullopt, false, "HighContrast:dark", dark},
  };
  for (const auto& c : cases) {
    const bool variant = wants_dark_variant(c.portal, c.gtk_prefers_dark);
    EXPECT_EQ(shown_colour_scheme(variant, c.theme), c.shown)
        << (c.portal ? colour_scheme_name(*c.portal) : "none") << " " << c.gtk_prefers_dark << " " << c.theme;
  }
}

TEST(ColourScheme, OnlyAChangeOfWhatIsShownCounts) {
  ColourSchemeChanges changes(light);
  EXPECT_FALSE(changes.update(light));  // the portal confirms what GTK already showed
  EXPECT_TRUE(changes.update(dark));
  EXPECT_FALSE(changes.update(dark));  // the desktop announces the same value again
  EXPECT_TRUE(changes.update(light));
  EXPECT_EQ(changes.shown(), light);
  EXPECT_EQ(colour_scheme_name(dark), "dark");
  EXPECT_EQ(colour_scheme_name(light), "light");
}

}  // namespace
}  // namespace ferroway::framework
