#include "base/rfc3339.h"

#include <gtest/gtest.h>

namespace ferroway {
namespace {

TEST(Rfc3339, ParsesAndWritesTheDateForm) {
  struct Case {
    const char* input;
    const char* written;
  };
  for (const Case& c : {
           Case{"2024-03-01T10:00:00.500+00:00", "2024-03-01T10:00:00.5Z"},
           Case{"2024-03-01T10:00:00-05:00", "2024-03-01T10:00:00-05:00"},
           Case{"2024-03-01T10:00:00Z", "2024-03-01T10:00:00Z"},
           Case{"2024-03-01t10:00:00z", "2024-03-01T10:00:00Z"},
           Case{"2024-03-01T10:00:00.000Z", "2024-03-01T10:00:00Z"},
           Case{"2024-03-01T10:00:00.123456789+05:30", "2024-03-01T10:00:00.123456789+05:30"},
           Case{"2024-03-01T10:00:00.1234567891Z", "2024-03-01T10:00:00.123456789Z"},
           Case{"2024-02-29T23:59:59.010-00:00", "2024-02-29T23:59:59.01Z"},
           Case{"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
           Case{"2016-12-31T23:59:60Z", "2016-12-31T23:59:59.999999999Z"},
       }) {
    auto t = parse_rfc3339(c.input);
    ASSERT_TRUE(t.ok()) << c.input << ": " << t.error().message;
    EXPECT_EQ(format_rfc3339(*t).value_or("<none>"), c.written) << c.input;
  }
}

TEST(Rfc3339, RejectsMalformed) {
  for (const char* input :
       {"", "2024-03-01", "2024-03-01T10:00:00", "2024-13-01T00:00:00Z", "2023-02-29T00:00:00Z",
        "2024-04-31T00:00:00Z", "2024-03-01T24:00:00Z", "2024-03-01T10:60:00Z", "2024-03-01T10:00:61Z",
        "2024-03-01 10:00:00Z", "2024-03-01T10:00:00.Z", "2024-03-01T10:00:00+0500",
        "2024-03-01T10:00:00+24:00", "2024-03-01T10:00:00Z ", "24-03-01T10:00:00Z", "2024-3-01T10:00:00Z"}) {
    auto t = parse_rfc3339(input);
    EXPECT_FALSE(t.ok()) << input;
    if (!t.ok()) {
      EXPECT_FALSE(t.error().message.empty());
    }
  }
}

TEST(Rfc3339, WritingFailsOutsideTheFourDigitYears) {
  DateTime t;
  t.year = 10000;
  EXPECT_FALSE(format_rfc3339(t).has_value());
  t.year = -1;
  EXPECT_FALSE(format_rfc3339(t).has_value());
  t.year = 9999;
  EXPECT_EQ(format_rfc3339(t).value_or(""), "9999-01-01T00:00:00Z");
}

}  // namespace
}  // namespace ferroway
