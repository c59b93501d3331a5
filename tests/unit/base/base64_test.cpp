#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace ferroway {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, RoundTripsTheStandardVectors) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                        Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"},
                        Case{std::string("\xfb\xff\xbf", 3), "+/+/"}, Case{std::string(1, '\0'), "AA=="}}) {
    EXPECT_EQ(base64::encode(c.bytes), c.text);
    auto decoded = base64::decode(c.text);
    ASSERT_TRUE(decoded.ok()) << c.text << ": " << decoded.error().message;
    EXPECT_EQ(as_text(*decoded), c.bytes);
  }
}

TEST(Base64, ReportsTheExactErrorTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : {
           // The unfilled key placeholder starts with '<'.
           Case{"<replace-with-pub-key>", "Invalid symbol 60, offset 0."},
           Case{"Zm9v YmFy", "Invalid symbol 32, offset 4."},
           Case{"Zm9vYmFy\n", "Invalid symbol 10, offset 8."},
           Case{"Zm9-", "Invalid symbol 45, offset 3."},
           Case{"Zm9v_w==", "Invalid symbol 95, offset 4."},
           Case{"Zm9v\xc3\xa9", "Invalid symbol 195, offset 4."},
           // Padding where it cannot stand, or data after padding: the first "=" is named.
           Case{"=m9v", "Invalid symbol 61, offset 0."},
           Case{"Z===", "Invalid symbol 61, offset 1."},
           Case{"Zm9v====", "Invalid symbol 61, offset 4."},
           Case{"Zg==Zm9v", "Invalid symbol 61, offset 2."},
           Case{"Zm=v", "Invalid symbol 61, offset 2."},
           Case{"Z", "Invalid input length: 1"},
           Case{"Zm9vY", "Invalid input length: 5"},
           Case{"Zg", "Invalid padding"},
           Case{"Zg=", "Invalid padding"},
           Case{"Zm8", "Invalid padding"},
           Case{"Zm8==", "Invalid padding"},
           Case{"Zg===", "Invalid padding"},
           Case{"Zh==", "Invalid last symbol 104, offset 1."},
           Case{"Zm9=", "Invalid last symbol 57, offset 2."},
       }) {
    auto decoded = base64::decode(c.text);
    ASSERT_FALSE(decoded.ok()) << c.text;
    EXPECT_EQ(decoded.error().message, c.error) << c.text;
  }
}

}  // namespace
}  // namespace ferroway
