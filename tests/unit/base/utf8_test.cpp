#include "base/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace ferroway {
namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
  using namespace std::string_literals;
  const std::pair<std::string, bool> cases[] = {
      {""s, true},
      {"plain ASCII\n"s, true},
      {"\xC3\xA9t\xC3\xA9"s, true},  // é
      {"\xE2\x82\xAC"s, true},       // €
      {"\xF0\x9F\x98\x80"s, true},   // U+1F600
      {"\xF4\x8F\xBF\xBF"s, true},   // U+10FFFF
      {"\xED\x9F\xBF"s, true},       // U+D7FF, just below the surrogates
      {"\xFF"s, false},              // never a UTF-8 byte
      {"\x80"s, false},              // a lone continuation byte
      {"\xC3"s, false},              // cut short
      {"\xE2\x82"s, false},          // cut short
      {"\xC0\xAF"s, false},          // overlong "/"
      {"\xE0\x80\xAF"s, false},      // overlong
      {"\xF0\x80\x80\xAF"s, false},  // overlong
      {"\xED\xA0\x80"s, false},      // a surrogate
      {"\xF4\x90\x80\x80"s, false},  // above U+10FFFF
      {"\xF5\x80\x80\x80"s, false},  // above U+10FFFF
      {"ok\xC3\x28"s, false},        // a lead byte without its continuation
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(is_utf8(bytes), valid) << testing::PrintToString(bytes);
}

TEST(Utf8, PrefixEndsBetweenCharacters) {
  using namespace std::string_literals;
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"s;  // a, é, €, U+1F600: 1 + 2 + 3 + 4 bytes
  const std::pair<std::size_t, std::string> cases[] = {
      {0, ""s},
      {1, "a"s},
      {2, "a"s},  // inside é
      {3, "a\xC3\xA9"s},
      {4, "a\xC3\xA9"s},  // inside €
      {5, "a\xC3\xA9"s},
      {6, "a\xC3\xA9\xE2\x82\xAC"s},
      {9, "a\xC3\xA9\xE2\x82\xAC"s},  // inside U+1F600
      {10, text},
      {100, text},
  };
  for (const auto& [max, prefix] : cases) {
    EXPECT_EQ(utf8_prefix(text, max), prefix) << max;
    EXPECT_TRUE(is_utf8(utf8_prefix(text, max))) << max;
  }
}

TEST(Utf8, FromUtf16IsStrictAboutSurrogates) {
  const std::pair<std::u16string, std::optional<std::string>> cases[] = {
      {u"", ""},
      {u"plain", "plain"},
      {u"\u00e1\u20ac", "\xC3\xA1\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {u"\uFFFF", "\xEF\xBF\xBF"},
      {std::u16string{u'a', char16_t(0xD800)}, std::nullopt},              // a high surrogate at the end
      {std::u16string{char16_t(0xD800), u'a'}, std::nullopt},              // a high surrogate alone
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, std::nullopt},  // the pair reversed
  };
  for (const auto& [text, utf8] : cases)
    EXPECT_EQ(utf8_from_utf16(text), utf8) << testing::PrintToString(utf8);
}

}  // namespace
}  // namespace ferroway
