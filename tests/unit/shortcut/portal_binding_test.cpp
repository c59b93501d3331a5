/*
 * Checks the text conversions that turn a hot key into what the desktop portal is given: trigger
 * strings, shortcut ids with their descriptions, and object paths. They are plain functions of
 * their arguments, so neither an App nor a bus connection is set up. The inputs mostly come from
 * parse_shortcut, so a parser failure surfaces here too.
 */
#include "integration/global_shortcut/portal_binding.h"

#include <gtest/gtest.h>

#include "integration/global_shortcut/shortcut.h"

namespace ferroway::integration {
namespace {

TEST(PortalBinding, TriggersUseTheShortcutsFormsModifierNamesAndKeysymNames) {
  struct Case {
    const char* shortcut;
    const char* trigger;
  };
  // Modifiers come out in a fixed order whatever the input order: Super+Alt+1 becomes ALT+LOGO+1.
  // Letters turn into lower case, as in k for K, while F5 stays as it is.
  const Case cases[] = {
      {"Control+K", "CTRL+k"},
      {"Control+Shift+P", "CTRL+SHIFT+p"},
      {"Super+Alt+1", "ALT+LOGO+1"},
      {"Shift+F5", "SHIFT+F5"},
      {"Alt+ArrowUp", "ALT+Up"},
      {"Control+PageDown", "CTRL+Page_Down"},
      {"Control+Enter", "CTRL+Return"},
      {"Control+Backspace", "CTRL+BackSpace"},
      {"Control+Quote", "CTRL+apostrophe"},
      {"Control+Backquote", "CTRL+grave"},
      {"Control+Shift+BracketLeft", "CTRL+SHIFT+bracketleft"},
      {"Control+Space", "CTRL+space"},
  };
  for (const auto& c : cases) {
    const auto shortcut = parse_shortcut(c.shortcut);
    ASSERT_TRUE(shortcut.ok()) << c.shortcut;
    EXPECT_EQ(portal_trigger(shortcut->modifiers, shortcut->key), c.trigger) << c.shortcut;
  }
}

TEST(PortalBinding, NamedHotKeysKeepTheirNameAndPageShortcutsAreNamedAfterTheirCombination) {
  const Shortcut palette = command_palette_combination();
  const auto named = portal_shortcut(
      {palette.id(), palette.modifiers, palette.key, palette.action_name, palette.action_description});
  EXPECT_EQ(named.id, "command-palette");
  EXPECT_EQ(named.description, "Show Ferroway and open its command palette");
  EXPECT_EQ(named.preferred_trigger, "CTRL+k");

  const auto page = parse_shortcut("cmdorctrl+shift+f5");
  ASSERT_TRUE(page.ok());
  // The empty name and description select the fallback: the canonical text Control+Shift+F5 is
  // lowercased and joined with dashes behind "page-".
  const auto unnamed = portal_shortcut({page->id(), page->modifiers, page->key, {}, {}});
  EXPECT_EQ(unnamed.id, "page-control-shift-f5");
  EXPECT_EQ(unnamed.description, "Page shortcut Control+Shift+F5");
  EXPECT_EQ(unnamed.preferred_trigger, "CTRL+SHIFT+F5");
}

TEST(PortalBinding, RequestPathsFollowTheSendersUniqueName) {
  // D-Bus path elements may hold only letters, digits and underscores, so :1.42 loses its colon
  // and its dot becomes an underscore, giving 1_42.
  EXPECT_EQ(portal_object_path("request", ":1.42", "ferroway_1"),
            "/org/freedesktop/portal/desktop/request/1_42/ferroway_1");
  EXPECT_EQ(portal_object_path("session", ":1.7", "t"), "/org/freedesktop/portal/desktop/session/1_7/t");
}

}  // namespace
}  // namespace ferroway::integration
