// Which top-level navigations a page may make: none into the local asset scheme unless the page is
// already of the local origin.
#include "framework/navigation_rule.h"

#include <gtest/gtest.h>

namespace ferroway::framework {
namespace {

TEST(NavigationRule, OnlyALocalDocumentMayOpenTheLocalScheme) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"https://app.balvek.com/app", "fwlocal://localhost/index.html?x#y", false},
      {"https://app.balvek.com/app", "FWLOCAL://localhost/", false},
      {"https://app.balvek.com/app", "fwlocal://elsewhere/index.html", false},
      {"", "fwlocal://localhost/", false},  // nothing shown yet
      {"about:blank", "fwlocal://localhost/", false},
      {"fwlocal://elsewhere/a.html", "fwlocal://localhost/", false},  // the scheme, not the origin
      {"not a url", "fwlocal://localhost/", false},
      {"fwlocal://localhost/index.html", "fwlocal://localhost/balvek.html", true},
      {"fwlocal://localhost/index.html", "https://app.balvek.com/app", true},
      {"https://app.balvek.com/app", "https://app.balvek.com/signin", true},
      {"https://app.balvek.com/app", "https://example.com/", true},
      {"", "https://app.balvek.com/app", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_navigation_allowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
  }
}

}  // namespace
}  // namespace ferroway::framework
