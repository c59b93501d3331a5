/*
 * Checks which URLs the desktop shell accepts as its own: an https scheme, the configured host and
 * a path on an allowlist. Path matching is tested alone first, with the built-in list and with
 * lists passed as comma-separated text. The URL check is then tested on top of it, taking scheme,
 * host and path from the parsed URL, and last the check of the app and panel URLs as a pair. A
 * failure comes back as a result with a message, and the tests pin that text down.
 */
#include "shell/desktop_url_policy.h"

#include <gtest/gtest.h>

namespace ferroway::shell {
namespace {

TEST(DesktopUrlPolicy, AllowedPaths) {
  struct Case {
    const char* path;
    bool allowed;
  };
  // Two kinds of match show here. "/app" and "/owner-portal" need the path to end or a "/" to
  // follow, so "/application" and "/owner-portalx" fail. "/portal-select" and "/signin" are plain
  // prefixes, so "/portal-selection" passes. Case matters, and "%2F" is not decoded into a slash.
  const Case cases[] = {
      {"/app", true},
      {"/app/", true},
      {"/app/settings", true},
      {"/app/projects/7", true},
      {"/owner-portal", true},
      {"/owner-portal/x", true},
      {"/portal-select", true},
      {"/portal-selection", true},
      {"/signin", true},
      {"/signing", true},
      {"/signin/callback", true},
      {"/signup/confirm", true},
      {"/application", false},
      {"/App", false},
      {"/owner-portalx", false},
      {"/", false},
      {"", false},
      {"/app%2Fx", false},
      {"/admin", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed_path(c.path), c.allowed) << c.path;
}

TEST(DesktopUrlPolicy, AllowlistIsSplitAndTrimmedWithUnicodeWhiteSpace) {
  // U+00A0, U+3000 and U+2028 around entries, plus empty parts, are all ignored.
  const std::string list = "\xc2\xa0/docs/ ,, \xe3\x80\x80/help\xe2\x80\xa8,";
  // An entry with a trailing slash, "/docs/", admits the path without the slash and what lies
  // below it. "/help" has none and works as a plain prefix, which lets "/helpdesk" through.
  EXPECT_TRUE(is_allowed_path("/docs", list));
  EXPECT_TRUE(is_allowed_path("/docs/a", list));
  EXPECT_TRUE(is_allowed_path("/helpdesk", list));
  // If an empty part were kept as an entry, it would be a prefix of any path and open the whole
  // host.
  EXPECT_FALSE(is_allowed_path("/", list));
  EXPECT_FALSE(is_allowed_path("", ",,"));
  // A non-white-space character of the same lead byte is kept.
  EXPECT_FALSE(is_allowed_path("/x", "\xe2\x80\x94/x"));
}

TEST(DesktopUrlPolicy, BuiltInUrlsPass) {
  EXPECT_EQ(APP_URL, "https://" + APP_HOST + "/app");
  // The panel URL is the app URL with a query, so both have the same path to pass the allowlist
  // with.
  EXPECT_EQ(PANEL_URL, APP_URL + "?panel=tavon");
  EXPECT_TRUE(validate_desktop_urls().ok());
}

TEST(DesktopUrlPolicy, StartUpCheckMessages) {
  const std::string host = "app.example.com";
  struct Case {
    const char* url;
    const char* message;  // empty: passes
  };
  // Host and path are compared after parsing: "/app/../admin" is judged as "/admin", while
  // "app.example.com." keeps its dot and is a different host. Messages may be given by their
  // beginning, as the comparison is by prefix.
  const Case cases[] = {
      {"https://app.example.com/app", ""},
      {"https://APP.Example.com/app", ""},           // the parser lowers the host
      {"https://app.example.com:8443/app?x#y", ""},  // port, query and fragment are not examined
      {"https://user:pw@app.example.com/signin", ""},
      {"not a url", "valid configured desktop URL"},
      {"http://app.example.com/app", "desktop URL must use https: left \"http\", right \"https\""},
      {"HTTP://app.example.com/app", "desktop URL must use https"},
      {"ferroway://app.example.com/app", "desktop URL must use https"},
      {"https://sub.app.example.com/app",
       "desktop URL must stay on the configured host: left \"sub.app.example.com\", right "
       "\"app.example.com\""},
      {"https://app.example.com./app", "desktop URL must stay on the configured host"},
      {"https://app.example.com/app/../admin", "desktop URL path must be allowlisted"},
      {"https://app.example.com/app%2Fx", "desktop URL path must be allowlisted"},
      {"https://app.example.com/", "desktop URL path must be allowlisted"},
  };
  for (const auto& c : cases) {
    const Result<void> result = check_desktop_url(c.url, host);
    if (std::string(c.message).empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on a successful result.
      EXPECT_TRUE(result.ok()) << c.url << ": " << result.error().message;
    } else {
      ASSERT_FALSE(result.ok()) << c.url;
      EXPECT_TRUE(result.error().message.starts_with(c.message)) << c.url << ": " << result.error().message;
    }
  }
}

TEST(DesktopUrlPolicy, PairStopsAtTheAppUrl) {
  // A plain-http app URL fails first; the panel URL is then not examined.
  const auto result = check_desktop_urls("http://h.test/app", "nonsense", "h.test");
  ASSERT_FALSE(result.ok());
  // The second URL cannot be parsed and would give the "valid configured desktop URL" message if
  // it were reached.
  EXPECT_TRUE(result.error().message.starts_with("desktop URL must use https"));
  const auto panel = check_desktop_urls("https://h.test/app", "https://h.test/elsewhere", "h.test");
  ASSERT_FALSE(panel.ok());
  // Compared in full: unlike the host message, the path message carries no left and right values.
  EXPECT_EQ(panel.error().message, "desktop URL path must be allowlisted");
}

}  // namespace
}  // namespace ferroway::shell
