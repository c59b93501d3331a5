#include "base/wildcard.h"

#include <gtest/gtest.h>

namespace ferroway {
namespace {

TEST(Wildcard, MatchesWholeTextCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  for (const Case& c : {
           Case{"https://*", "https://example.com/a/b?c#d", true},
           Case{"https://*", "https://", true},
           Case{"https://*", "HTTPS://example.com", false},
           Case{"https://*", "http://example.com", false},
           Case{"https://*", " https://example.com", false},
           Case{"mailto:*", "mailto:someone@example.com", true},
           Case{"tel:*", "tel:+34600000000", true},
           Case{"tel:*", "xtel:1", false},
           Case{"main", "main", true},
           Case{"main", "main2", false},
           Case{"main", "Main", false},
           Case{"main", "mai", false},
           Case{"*", "", true},
           Case{"", "", true},
           Case{"", "a", false},
           Case{"a*b*c", "aXXbYYc", true},
           Case{"a*b*c", "aXXbYY", false},
           Case{"a*c", "abcbc", true},
           Case{"*a", "bbbba", true},
           Case{"**", "anything", true},
           Case{"?", "a", true},
           Case{"?", "", false},
           Case{"?", "ab", false},
           Case{"?", "\xc3\xa9", true},  // one character, two bytes
           Case{"??", "\xc3\xa9", false},
           Case{"win-?", "win-1", true},
           Case{"[abc]", "b", true},
           Case{"[abc]", "d", false},
           Case{"[!abc]", "d", true},
           Case{"[!abc]", "a", false},
           Case{"[a-c]x", "bx", true},
           Case{"[a-c]x", "dx", false},
           Case{"[]]", "]", true},
           Case{"[!]]", "a", true},
           Case{"[a-]", "-", true},
           Case{"[\xc3\xa9]", "\xc3\xa9", true},
           Case{"[*?]", "*", true},
           Case{"[*?]", "a", false},
           Case{"[abc", "[abc", true},  // no closing bracket: ordinary characters
           Case{"[abc", "a", false},
           Case{"a/*/c", "a/b/x/c", true},
       }) {
    EXPECT_EQ(wildcard::matches(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
  }
}

}  // namespace
}  // namespace ferroway
