// The check on hand-made tables: denials, remote URL patterns, web-view patterns, scope collection and
// the origin decision.
#include "config/permissions/check.h"

#include <gtest/gtest.h>

namespace ferroway::config {
namespace {

// The pattern stays empty because a local origin is recognised by scheme and host, not by a URL
// pattern. The web-view list is empty too, so the windows decide who matches.
Grant local_grant(std::vector<std::string> windows, std::optional<std::uint32_t> scope = std::nullopt) {
  return Grant{{OriginKind::local, ""}, std::move(windows), {}, scope};
}

Grant remote_grant(std::string pattern, std::vector<std::string> windows) {
  return Grant{{OriginKind::remote, std::move(pattern)}, std::move(windows), {}, std::nullopt};
}

// Scheme and host decide; path and port do not. The host must be equal as a whole, so
// "localhost.evil.com" fails although it starts with the right name, and "localhost" in the path
// of another host does not count. A URL without "//" has no host and fails, as do the empty string
// and text that is not a URL.
TEST(PageOrigin, LocalOnlyForTheLocalSchemeAndHost) {
  struct Case {
    const char* url;
    bool local;
  };
  for (const Case& c : {
           Case{"fwlocal://localhost/index.html", true},
           Case{"fwlocal://localhost", true},
           Case{"FWLOCAL://localhost/", true},  // schemes are case-insensitive
           Case{"  fwlocal://localhost/", true},
           Case{"fw\tlo\ncal://localhost/", true},  // tabs and newlines are dropped before parsing
           Case{"fwlocal://localhost:8080/", true},
           Case{"fwlocal://localhost.evil.com/", false},
           Case{"fwlocal://evil.com/localhost", false},
           Case{"fwlocal:localhost/index.html", false},
           Case{"fwlocal:/index.html", false},
           Case{"fwlocalx://localhost/", false},
           Case{"https://localhost/", false},
           Case{"https://app.balvek.com/app", false},
           Case{"http://fwlocal/", false},
           Case{"", false},
           Case{"not a url", false},
       }) {
    EXPECT_EQ(is_local_page_url(c.url), c.local) << c.url;
  }
}

TEST(Check, DeniedGrantRefusesEvenWhenAllowed) {
  PermissionTable table;
  // The allowed pattern "*" covers "secret-1" as well, so the refusal below can come from the
  // denial alone.
  table.allowed["plugin:x|run"] = {local_grant({"*"})};
  table.denied["plugin:x|run"] = {local_grant({"secret-*"})};
  // The label "main" does not match "secret-*", so the denial leaves it alone. The empty web-view
  // label shows that a matching window is enough.
  EXPECT_TRUE(check_command(table, "plugin:x|run", "main", "", "fwlocal://localhost/").ok());
  auto refused = check_command(table, "plugin:x|run", "secret-1", "", "fwlocal://localhost/");
  ASSERT_FALSE(refused.ok());
  // A denial gives the same message as a missing grant, so the caller cannot tell the two apart
  // from the text.
  EXPECT_EQ(refused.error().message, "Command plugin:x|run not allowed by ACL");
  // A denial that does not match the caller changes nothing, even for a command not in allowed.
  table.denied["plugin:x|other"] = {local_grant({"secret-*"})};
  EXPECT_FALSE(check_command(table, "plugin:x|other", "main", "", "fwlocal://localhost/").ok());
}

TEST(Check, RemoteGrantsMatchTheFullPageUrl) {
  PermissionTable table;
  table.allowed["plugin:x|run"] = {remote_grant("https://*.balvek.com/*", {"main"})};
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const Case& c :
       {Case{"https://app.balvek.com/app", true}, Case{"https://app.balvek.com", false},
        Case{"http://app.balvek.com/app", false}, Case{"fwlocal://localhost/index.html", false}}) {
    EXPECT_EQ(check_command(table, "plugin:x|run", "main", "main", c.url).ok(), c.allowed) << c.url;
  }
}

TEST(Check, WindowOrWebviewPatternAdmits) {
  PermissionTable table;
  Grant grant = local_grant({"main"});
  // Either list may admit the caller: window "main" passes with an unrelated web view, and web
  // view "panel-1" passes in an unrelated window. "?" stands for exactly one character, so
  // "panel-10" is refused.
  grant.webviews = {"panel-?"};
  table.allowed["plugin:x|run"].push_back(std::move(grant));
  const char* page = "fwlocal://localhost/";
  EXPECT_TRUE(check_command(table, "plugin:x|run", "main", "whatever", page).ok());
  EXPECT_TRUE(check_command(table, "plugin:x|run", "other", "panel-1", page).ok());
  EXPECT_FALSE(check_command(table, "plugin:x|run", "other", "panel-10", page).ok());
}

TEST(Check, KeepsOnlyTheMatchingGrantsAndCollectsTheirScopes) {
  PermissionTable table;
  // For window "main" the grants at 0, 2 and 3 match. Two of them share scope 1, and the grant for
  // "other" points at scope 2, which must not turn up in the result.
  table.allowed["plugin:opener|open_url"] = {local_grant({"main"}, 1u), local_grant({"other"}, 2u),
                                             local_grant({"main"}, 1u), local_grant({"main"}, 3u)};
  // The first group of braces is the allow list and the second the deny list.
  table.command_scopes[1] = {{{{"url", "a"}}}, {{{"url", "d1"}}}};
  table.command_scopes[2] = {{{{"url", "never"}}}, {}};
  table.command_scopes[3] = {{{{"url", "c"}}}, {}};
  table.service_scopes["opener"] = {{{{"url", "s"}}}, {{{"url", "sd"}}}};
  table.service_scopes["other"] = {{{{"url", "not-mine"}}}, {}};
  auto kept = check_command(table, "plugin:opener|open_url", "main", "main", "fwlocal://localhost/");
  ASSERT_TRUE(kept.ok());
  // The check keeps both grants that share scope 1; the duplicate is dropped later, when the
  // scopes are collected.
  ASSERT_EQ(kept->size(), 3u);
  // The result holds pointers to the table's own grants, not copies, so the table must outlive it
  // and its grants must stay in place.
  EXPECT_EQ((*kept)[0], &table.allowed["plugin:opener|open_url"][0]);
  const ScopeLists scope = collect_scopes(table, "plugin:opener|open_url", *kept);
  // Scope 1 contributes once although two grants name it, then scope 3, then the scope of the
  // command's own service: a, c, s. Deny lists are gathered the same way, and the scope of service
  // "other" stays out.
  EXPECT_EQ(nlohmann::json(scope.allow), nlohmann::json::parse(R"([{"url":"a"},{"url":"c"},{"url":"s"}])"));
  EXPECT_EQ(nlohmann::json(scope.deny), nlohmann::json::parse(R"([{"url":"d1"},{"url":"sd"}])"));
}

TEST(Check, ExposesTheStepsForTheChannelFetchExemption) {
  PermissionTable table;
  // The command has a denial and no grant, so "not granted" and "denied" can be seen as separate
  // answers, which check_command merges into one refusal.
  table.denied["plugin:x|fetch"] = {local_grant({"blocked"})};
  const PageOrigin remote = page_origin("https://app.balvek.com/app");
  EXPECT_FALSE(remote.local);
  // The remote caller in "main" has no matching grant, yet the next line finds no denial either.
  EXPECT_TRUE(matching_grants(table, "plugin:x|fetch", "main", "main", remote).empty());
  EXPECT_FALSE(is_denied(table, "plugin:x|fetch", "main", "main", remote));
  EXPECT_TRUE(is_denied(table, "plugin:x|fetch", "blocked", "", page_origin("fwlocal://localhost/")));
}

// The service is the part between "plugin:" and "|". The result is empty when that part is empty,
// when the "|" is missing or when the prefix is missing.
TEST(Check, ServiceOfCommand) {
  EXPECT_EQ(service_of_command("plugin:deep-link|get_current"), "deep-link");
  EXPECT_EQ(service_of_command("plugin:|x"), "");
  EXPECT_EQ(service_of_command("plugin:opener"), "");
  EXPECT_EQ(service_of_command("opener|open_url"), "");
}

}  // namespace
}  // namespace ferroway::config
