/*
 * Checks the way from a deep-link event to the addresses the window may open. deep_link_payload
 * turns the event's text into a list of links or refuses it, map_deep_link turns one link into an
 * https target or none, and plan_deep_link_event does both for a whole event, one step per link. A
 * shell link is rewritten onto the app's origin, while a web link must already be on the app's
 * host. In both cases the resulting path has to be on the allowlist.
 */
#include <gtest/gtest.h>

#include "shell/deep_link_handler.h"
#include "shell/desktop_url_policy.h"

namespace ferroway::shell {
namespace {

// First the host that web links must have, then the origin that shell links are placed on.
const DeepLinkTargets kTargets{"app.example.com", "https://app.example.com"};

TEST(DeepLinkMapping, MapsShellAndWebLinksUnderThePolicy) {
  struct Case {
    const char* link;
    const char* target;  // nullptr: maps to none
  };
  const Case cases[] = {
      {"ferroway://app", "https://app.example.com/app"},
      {"ferroway://app/", "https://app.example.com/app/"},
      {"ferroway://app/projects/42?tab=files#top", "https://app.example.com/app/projects/42?tab=files#top"},
      {"ferroway://signin", "https://app.example.com/signin"},
      {"ferroway://portal-select?x=1", "https://app.example.com/portal-select?x=1"},
      {"ferroway://owner-portal/units/3", "https://app.example.com/owner-portal/units/3"},
      {"ferroway://app/x?", "https://app.example.com/app/x?"},
      {"ferroway://app/x#", "https://app.example.com/app/x#"},
      {"FERROWAY://app/x", "https://app.example.com/app/x"},
      // The port of a shell link is not part of the app path.
      {"ferroway://app:99/x", "https://app.example.com/app/x"},
      {"ferroway://App/x", nullptr},
      {"ferroway:app/x", nullptr},
      {"ferroway:///app/x", nullptr},
      {"ferroway://billing/x", nullptr},
      {"ferroway://application", nullptr},
      // Dot segments are resolved in the link first: its own path is /admin, below the host "app".
      {"ferroway://app/../admin", "https://app.example.com/app/admin"},
      {"https://app.example.com/app/settings", "https://app.example.com/app/settings"},
      {"https://APP.example.com/app/settings", "https://app.example.com/app/settings"},
      {"https://app.example.com:8443/app/settings?q=1#f", "https://app.example.com:8443/app/settings?q=1#f"},
      {"https://user:pw@app.example.com/signup", "https://user:pw@app.example.com/signup"},
      {"https://app.example.com/app/../admin", nullptr},
      {"https://app.example.com/app%2Fx", nullptr},
      {"https://app.example.com/", nullptr},
      {"https://evil.example.com/app/settings", nullptr},
      {"https://sub.app.example.com/app", nullptr},
      {"http://app.example.com/app/settings", nullptr},
      {"mailto:someone@app.example.com", nullptr},
      {"not a url", nullptr},
  };
  for (const auto& c : cases) {
    const auto target = map_deep_link(c.link, kTargets);
    // A null target stands for a link that must be refused, so it is compared with nullopt and
    // never made into a string.
    if (c.target) {
      EXPECT_EQ(target, std::optional<std::string>(c.target)) << c.link;
    } else {
      EXPECT_EQ(target, std::nullopt) << c.link;
    }
  }
}

TEST(DeepLinkMapping, JudgesTheTargetAsTheEngineParsesIt) {
  // A shell link keeps "\" and "%2e%2e" inside a segment, but the engine reads the https target with
  // "\" as a separator and resolves dot segments again. Whatever maps must still be allowed after
  // that parse; "%5c" stays encoded and never separates.
  struct Case {
    const char* link;
    const char* target;  // nullptr: maps to none
  };
  // In the first case "..\billing\x" is a single segment of the shell link, so the target begins
  // as /app/..\billing\x. Parsed as https it becomes /billing/x, which is not allowed. By the same
  // route x\..\y ends at /app/y and passes, and owner-portal/..\app\x moves to another allowed
  // section. A segment such as %2e%2e%5cbilling is more than two dots, so it is not resolved.
  const Case cases[] = {
      {R"(ferroway://app/..\billing\x)", nullptr},
      {R"(ferroway://app/x\..\..\billing)", nullptr},
      {R"(ferroway://app/..\/billing)", nullptr},
      {R"(ferroway://app/%2e%2e\billing)", nullptr},
      {R"(ferroway://app/.%2e\billing)", nullptr},
      {R"(ferroway://app/%2E%2e\..\admin)", nullptr},
      {R"(ferroway://signin/..\..\admin)", nullptr},
      {R"(ferroway://app\..\billing)", nullptr},
      {R"(ferroway://app/x\..\y)", "https://app.example.com/app/y"},
      {R"(ferroway://app/..\app\x?q=1#f)", "https://app.example.com/app/x?q=1#f"},
      {R"(ferroway://owner-portal/..\app\x)", "https://app.example.com/app/x"},
      {R"(ferroway://app/projects\7)", "https://app.example.com/app/projects/7"},
      {"ferroway://app/..%5cbilling%5cx", "https://app.example.com/app/..%5cbilling%5cx"},
      {"ferroway://app/%5c..%5c..%5cbilling", "https://app.example.com/app/%5c..%5c..%5cbilling"},
      {R"(ferroway://app/%2e%2e%5cbilling\x)", "https://app.example.com/app/%2e%2e%5cbilling/x"},
      {R"(https://app.example.com/app/..\billing)", nullptr},
      {R"(https://app.example.com/app\x)", "https://app.example.com/app/x"},
  };
  for (const auto& c : cases) {
    const auto target = map_deep_link(c.link, kTargets);
    if (!c.target) {
      EXPECT_EQ(target, std::nullopt) << c.link;
      // A refused link has no target to open, so the checks below do not apply.
      continue;
    }
    EXPECT_EQ(target, std::optional<std::string>(c.target)) << c.link;
    // What the window opens is on the app host and under the allowlist.
    const auto opened = target ? url::parse(*target) : std::nullopt;
    // The comparison above lets the test go on after a mismatch, so target may be empty here. The
    // conditional and this ASSERT keep either optional from being read without a value.
    ASSERT_TRUE(opened.has_value()) << c.link;
    EXPECT_EQ(opened->host, "app.example.com") << c.link;
    // The path is taken from a fresh parse of the returned string, so the check covers what is
    // opened and not just what the mapping judged.
    EXPECT_TRUE(is_allowed_path(opened->path)) << c.link << " opens " << opened->path;
  }
}

TEST(DeepLinkMapping, ShellLinksGoToTheAppUrlsOrigin) {
  // A stand-in on a loopback port: the host rule ignores the port, the origin keeps it.
  const auto targets = deep_link_targets(
      {"localhost", "https://localhost:4431/app", "https://localhost:4431/app?panel=tavon"});
  // Only scheme, host and port remain of the app URL; its path /app and the query are dropped.
  EXPECT_EQ(targets.app_origin, "https://localhost:4431");
  EXPECT_EQ(map_deep_link("ferroway://app/projects/7", targets), "https://localhost:4431/app/projects/7");
  // A web link keeps its own port 9 and is not moved to the origin's 4431.
  EXPECT_EQ(map_deep_link("https://localhost:9/signin", targets), "https://localhost:9/signin");
  // The product's targets are the built-in host.
  EXPECT_EQ(builtin_deep_link_targets().app_origin, "https://" + APP_HOST);
}

TEST(DeepLinkPayload, OnlyAnArrayOfAbsoluteUrlsIsTaken) {
  struct Case {
    const char* text;
    int links;  // -1: refused as a whole
  };
  // An empty array is a valid event with 0 links, which differs from the refusal marked -1. One
  // bad element refuses the whole list, and so does text after the closing bracket. Around the
  // array only JSON's own white space is accepted: space, tab, carriage return and line feed, but
  // not a form feed or a byte order mark.
  const Case cases[] = {
      {R"(["ferroway://app"])", 1},
      {" \t\r\n[\"ferroway://app\", \"https://x.example/\"] \n", 2},
      {"[]", 0},
      {R"(["ferroway://app", "not a url"])", -1},
      {R"(["ferroway://app", 7])", -1},
      {R"(["ferroway://app"] x)", -1},
      {R"(["ferroway://app"],)", -1},
      {R"("ferroway://app")", -1},
      {R"({"url": "ferroway://app"})", -1},
      {"null", -1},
      {"", -1},
      {"\xEF\xBB\xBF[\"ferroway://app\"]", -1},
      {"\f[\"ferroway://app\"]", -1},
      {R"(["relative/path"])", -1},
  };
  for (const auto& c : cases) {
    const auto links = deep_link_payload(std::string_view(c.text));
    // The marker has to be handled before the cast below, which would turn -1 into a huge size.
    if (c.links < 0) {
      EXPECT_FALSE(links.has_value()) << c.text;
    } else {
      ASSERT_TRUE(links.has_value()) << c.text;
      EXPECT_EQ(links->size(), static_cast<std::size_t>(c.links)) << c.text;
    }
  }
}

TEST(DeepLinkPayload, PlanKeepsArrayOrderAndRefusesWholeEvents) {
  const auto plan = plan_deep_link_event(
      nlohmann::json::array({"ferroway://app/1", "ferroway://billing", "https://app.example.com/app/3"}),
      kTargets);
  ASSERT_TRUE(plan.has_value());
  // The billing link is a valid URL that maps to none, so it keeps its place as an empty step and
  // the third link stays third.
  EXPECT_EQ(*plan, (std::vector<DeepLinkStep>{"https://app.example.com/app/1", std::nullopt,
                                              "https://app.example.com/app/3"}));
  // "::" is not a URL at all, so the event is refused together with its good first link.
  EXPECT_FALSE(plan_deep_link_event(nlohmann::json::array({"ferroway://app/1", "::"}), kTargets).has_value());
  // This value is a JSON string that happens to contain an array's text. It is not parsed a second
  // time, so it is refused as not being an array.
  EXPECT_FALSE(plan_deep_link_event(nlohmann::json("[\"ferroway://app\"]"), kTargets).has_value());
}

}  // namespace
}  // namespace ferroway::shell
