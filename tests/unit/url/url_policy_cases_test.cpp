// The parser behaviour the desktop URL policy relies on: it compares hosts and paths byte for byte,
// so they must come out normalised exactly as below.
#include <gtest/gtest.h>

#include "base/url/url.h"

namespace ferroway::url {
namespace {

struct Case {
  const char* input;
  const char* host;  // nullptr: no host
  const char* path;
  int port;  // -1: none
  const char* href;
};

const Case kCases[] = {
    // Upper-case hosts are lowered, so the host rule can compare bytes.
    {"https://APP.Balvek.COM/app", "app.balvek.com", "/app", -1, "https://app.balvek.com/app"},
    // Dot segments are resolved before the path check sees them, also in percent-encoded form.
    {"https://app.balvek.com/app/../admin", "app.balvek.com", "/admin", -1, "https://app.balvek.com/admin"},
    {"https://app.balvek.com/app/%2e%2E/admin", "app.balvek.com", "/admin", -1,
     "https://app.balvek.com/admin"},
    {"https://app.balvek.com/app/./x", "app.balvek.com", "/app/x", -1, "https://app.balvek.com/app/x"},
    {"https://app.balvek.com/app\\..\\admin", "app.balvek.com", "/admin", -1, "https://app.balvek.com/admin"},
    // An encoded slash stays encoded: it is no segment boundary.
    {"https://app.balvek.com/app%2Fx", "app.balvek.com", "/app%2Fx", -1, "https://app.balvek.com/app%2Fx"},
    // A non-default port is kept; the default one is dropped.
    {"https://app.balvek.com:8443/app", "app.balvek.com", "/app", 8443, "https://app.balvek.com:8443/app"},
    {"https://app.balvek.com:443/app", "app.balvek.com", "/app", -1, "https://app.balvek.com/app"},
    // Braces in paths are encoded.
    {"https://app.balvek.com/app/{id}", "app.balvek.com", "/app/%7Bid%7D", -1,
     "https://app.balvek.com/app/%7Bid%7D"},
    // A query is no part of the path.
    {"https://app.balvek.com/app?panel=tavon", "app.balvek.com", "/app", -1,
     "https://app.balvek.com/app?panel=tavon"},
    // Deep links of the shell's own scheme: a non-special scheme keeps its host's case.
    {"ferroway://Open/app/x", "Open", "/app/x", -1, "ferroway://Open/app/x"},
    {"ferroway:app/x", nullptr, "app/x", -1, "ferroway:app/x"},
    // International hosts come out in their ASCII form.
    {"https://B\xC3\xBC"
     "cher.example/app",
     "xn--bcher-kva.example", "/app", -1, "https://xn--bcher-kva.example/app"},
};

TEST(UrlPolicyCases, NormalisesWhatThePolicyCompares) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    const auto url = parse(c.input);
    ASSERT_TRUE(url);
    if (c.host == nullptr) {
      EXPECT_FALSE(url->host);
    } else {
      EXPECT_EQ(url->host, c.host);
    }
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->port ? int{*url->port} : -1, c.port);
    EXPECT_EQ(url->href(), c.href);
  }
}

TEST(UrlPolicyCases, RejectsWhatIsNoUrl) {
  for (const char* input : {"", "app.balvek.com/app", "https://", "https://app.balvek.com:99999/app",
                            "https://app balvek.com/app", "https://[::1/app"}) {
    EXPECT_FALSE(parse(input)) << input;
  }
}

TEST(UrlPolicyCases, IllFormedUtf8ReadsAsReplacementCharacter) {
  const auto url = parse("https://h/\xFF\xC3?\xE2\x82#\xF0\x9F");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://h/%EF%BF%BD%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
  EXPECT_FALSE(parse("https://\xFF.com/"));
}

}  // namespace
}  // namespace ferroway::url
