#include "base/semver.h"

#include <gtest/gtest.h>

namespace ferroway {
namespace {

TEST(Semver, ParsesAndWritesNormalForm) {
  struct Case {
    const char* input;
    const char* normal;
  };
  for (const Case& c : {Case{"0.1.0", "0.1.0"}, Case{"1.2.3-rc.1+build.5", "1.2.3-rc.1+build.5"},
                        Case{"1.0.0+01", "1.0.0+01"}, Case{"1.0.0-0a.x-y", "1.0.0-0a.x-y"},
                        Case{"18446744073709551615.0.0", "18446744073709551615.0.0"}}) {
    auto v = parse_semver(c.input);
    ASSERT_TRUE(v.ok()) << c.input << ": " << v.error().message;
    EXPECT_EQ(to_string(*v), c.normal);
  }
}

TEST(Semver, RejectsMalformed) {
  for (const char* input :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b",
        "1.2.3+a_b", "v1.2.3", " 1.2.3", "1.2.3 ", "-1.2.3", "18446744073709551616.0.0", "1.2.x"}) {
    EXPECT_FALSE(parse_semver(input).ok()) << input;
  }
}

TEST(Semver, ReleaseVersionStripsEveryLeadingV) {
  for (const char* input : {"v2.0.0", "vv2.0.0", "2.0.0"}) {
    auto v = parse_release_version(input);
    ASSERT_TRUE(v.ok()) << input;
    EXPECT_EQ(to_string(*v), "2.0.0");
  }
  EXPECT_FALSE(parse_release_version("V2.0.0").ok());
  EXPECT_FALSE(parse_release_version("v").ok());
}

// Each row is strictly ascending.
TEST(Semver, OrdersReleasesIncludingBuildMetadata) {
  const std::vector<std::vector<const char*>> chains = {
      {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
       "1.0.0-rc.1", "1.0.0"},
      {"1.0.0", "1.0.0+1", "1.0.0+2", "1.0.0+10", "1.0.0+a"},
      {"1.0.0+1", "1.0.0+1.0", "1.0.0+01"},
      {"0.9.9", "0.10.0", "1.0.0", "2.0.0", "2.1.0", "2.1.1", "10.0.0"},
      {"1.0.0-2", "1.0.0-10", "1.0.0-A", "1.0.0-a"},
      {"1.0.0-99999999999999999999998", "1.0.0-99999999999999999999999", "1.0.0-100000000000000000000000"},
      {"1.0.0-rc.1+b", "1.0.0-rc.2+a"},
  };
  for (const auto& chain : chains) {
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      const Semver a = *parse_semver(chain[i]);
      const Semver b = *parse_semver(chain[i + 1]);
      EXPECT_TRUE(a < b) << chain[i] << " < " << chain[i + 1];
      EXPECT_TRUE(b > a) << chain[i + 1] << " > " << chain[i];
      EXPECT_TRUE(a != b);
    }
  }
}

TEST(Semver, EqualOnlyWhenEveryPartIsTheSame) {
  EXPECT_EQ(*parse_semver("1.2.3-rc.1+b.7"), *parse_semver("1.2.3-rc.1+b.7"));
  EXPECT_NE(*parse_semver("1.0.0+5"), *parse_semver("1.0.0"));
  EXPECT_EQ(*parse_release_version("v0.1.0"), *parse_semver("0.1.0"));
}

}  // namespace
}  // namespace ferroway
