/*
 * Runs parse_shortcut over tables of texts. An accepted text has to give the canonical spelling
 * and the numeric id that hot keys are registered under; a refused one has to give the exact error
 * for its first problem. The canonical form is what makes different spellings of one combination
 * equal.
 */
#include <gtest/gtest.h>

#include "integration/global_shortcut/shortcut.h"
#include "integration/global_shortcut/shortcut_texts.h"

namespace ferroway::integration {
namespace {

TEST(ShortcutParser, ReadsModifiersAndKeysInAnyCase) {
  struct Case {
    const char* text;
    const char* canonical;
    std::uint32_t id;
  };
  // The id holds the modifier bits above bit 16 and the virtual key below. For Control+Shift+K
  // that is 0x2 | 0x4 = 0x6, shifted and joined with 0x4B, giving 0x6004B. A repeated modifier
  // sets the same bit again, so control+control+k equals Control+K.
  const Case cases[] = {
      {"Control+K", "Control+K", (0x2u << 16) | 0x4B},
      {"ctrl+k", "Control+K", (0x2u << 16) | 0x4B},
      {"CommandOrControl+KeyK", "Control+K", (0x2u << 16) | 0x4B},
      {" Shift + Ctrl + k ", "Control+Shift+K", (0x6u << 16) | 0x4B},
      {"alt+F4", "Alt+F4", (0x1u << 16) | 0x73},
      {"Super+Space", "Super+Space", (0x8u << 16) | 0x20},
      {"CTRL+SHIFT+1", "Control+Shift+1", (0x6u << 16) | 0x31},
      {"Control+Digit1", "Control+1", (0x2u << 16) | 0x31},
      {"Option+Up", "Alt+ArrowUp", (0x1u << 16) | 0x26},
      {"F24", "F24", 0x87},
      {"control+control+k", "Control+K", (0x2u << 16) | 0x4B},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(parsed->text(), c.canonical) << c.text;
    EXPECT_EQ(parsed->id(), c.id) << c.text;
  }
}

TEST(ShortcutParser, CommandPaletteCombinationIsControlK) {
  const Shortcut palette = command_palette_combination();
  EXPECT_EQ(palette, *parse_shortcut("Control+K"));
  EXPECT_EQ(palette.virtual_key, 0x4Bu);
  EXPECT_EQ(palette.modifiers, kModifierControl);
  // Other combinations of the same key are other hot keys.
  EXPECT_NE(palette.id(), parse_shortcut("Control+Shift+K")->id());
  EXPECT_NE(palette.id(), parse_shortcut("Alt+K")->id());
  // The number is the id in decimal: 2 * 65536 + 75 = 131147.
  EXPECT_EQ(palette.description(), "Control+K (key KeyK, hot-key number 131147)");
}

TEST(ShortcutParser, RefusesWithClearErrors) {
  namespace t = shortcut_texts;
  struct Case {
    const char* text;
    std::string error;
  };
  // The last part has to be the key and those before it modifiers, yet K+Control is reported as
  // having no key rather than as an unknown modifier K. F24 is the last function key accepted, so
  // F25 is unknown. The two-byte UTF-8 letter has to come back whole in its error.
  const Case cases[] = {
      {"", t::empty_shortcut()},
      {"   ", t::empty_shortcut()},
      {"Control++K", t::empty_part("Control++K")},
      {"Control+", t::empty_part("Control+")},
      {"Hyper+K", t::unknown_modifier("Hyper", "Hyper+K")},
      {"K+Control", t::no_key("K+Control")},
      {"Control", t::no_key("Control")},
      {"Control+Kay", t::unknown_key("Kay", "Control+Kay")},
      {"Control+F25", t::unknown_key("F25", "Control+F25")},
      {"Control+\xc3\xa9", t::unknown_key("\xc3\xa9", "Control+\xc3\xa9")},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_shortcut(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error().message, c.error) << c.text;
  }
}

}  // namespace
}  // namespace ferroway::integration
