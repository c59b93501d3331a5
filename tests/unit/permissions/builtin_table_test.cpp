// The built-in table as generated from conf/: the grants pages of the local asset origin in the main
// window hold, and everything that stays refused.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "config/permissions/check.h"
#include "config/permissions/permission_table.h"
#include "config/permissions/vocabulary.h"

namespace ferroway::config {
namespace {

// Both pages are passed with the same commands and window labels, so when this one is admitted and
// the remote one refused, the page's origin is what decided it.
constexpr std::string_view kLocalPage = "fwlocal://localhost/index.html";
constexpr std::string_view kRemotePage = "https://app.balvek.com/app";

// Built once on the first call and returned by reference. The inner sets hold command names
// without their "plugin:service|" part, and being sorted sets they leave the order of the table
// out of the comparison. The sizes add up to the total checked below: 9 + 4 + 5 + 22 + 16 + 1 + 8
// + 1 + 12 + 4 + 31 = 113.
const std::map<std::string, std::set<std::string>>& expected_grants() {
  static const std::map<std::string, std::set<std::string>> expected = {
      {"app",
       {"app_hide", "bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "ostrel_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"notification",
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
        "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
        "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
      {"opener", {"open_url"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "set_focus",
        "show",
        "theme",
        "title"}},
  };
  return expected;
}

// Compared as a vector, so the order counts as well as the contents. The vocabulary's
// "opener:allow-default-urls" holds the same four patterns with mailto first, so a list copied
// from there would not compare equal.
const std::vector<nlohmann::json> kOpenUrlScope = {
    {{"url", "https://*"}}, {{"url", "http://*"}}, {{"url", "mailto:*"}}, {{"url", "tel:*"}}};

// Regroups the flat "plugin:service|command" keys by service so that one map comparison reports
// both missing and surplus grants.
TEST(BuiltinTable, GrantsExactlyTheListedCommands) {
  const auto& table = builtin_permission_table();
  std::map<std::string, std::set<std::string>> actual;
  for (const auto& [command, grants] : table.allowed) {
    const std::string_view service = service_of_command(command);
    // A key without the "plugin:" prefix, a service name or the "|" yields an empty service.
    // Stopping here keeps such a key from being filed under "" and guarantees that the split on
    // the next line finds its "|".
    ASSERT_FALSE(service.empty()) << command;
    actual[std::string(service)].insert(command.substr(command.find('|') + 1));
  }
  EXPECT_EQ(actual, expected_grants());
  // Counts the table's own keys, before the regrouping, where two keys that gave the same pair
  // would have merged unnoticed in the set.
  EXPECT_EQ(table.allowed.size(), 113u);
  // With no denials and no service-wide scopes, what the table admits depends on the allowed
  // grants alone, and the one scope in play is the command scope of open_url.
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.service_scopes.empty());
}

TEST(BuiltinTable, EveryGrantIsLocalToTheMainWindow) {
  for (const auto& [command, grants] : builtin_permission_table().allowed) {
    // An empty grant list would let the loop below pass without checking anything.
    ASSERT_FALSE(grants.empty()) << command;
    for (const Grant& g : grants) {
      EXPECT_EQ(g.origin.kind, OriginKind::local) << command;
      EXPECT_EQ(g.windows, std::vector<std::string>{"main"}) << command;
      // A web-view pattern can admit a caller whose window does not match, so an empty list here
      // is what ties the grant to the window label "main".
      EXPECT_TRUE(g.webviews.empty()) << command;
      // Checks both directions: open_url must carry a scope number, and any other command must
      // not.
      EXPECT_EQ(g.scope.has_value(), command == "plugin:opener|open_url") << command;
    }
  }
}

TEST(BuiltinTable, HasOneCommandScopeForOpenUrl) {
  const auto& table = builtin_permission_table();
  // Must stop the test on failure, because the next line dereferences begin(), which is not valid
  // on an empty map.
  ASSERT_EQ(table.command_scopes.size(), 1u);
  const auto& [number, scope] = *table.command_scopes.begin();
  EXPECT_EQ(scope.allow, kOpenUrlScope);
  EXPECT_TRUE(scope.deny.empty());
  // A grant refers to its scope by number. An absent number compares unequal to a present one, so
  // a grant of open_url without a scope fails here too.
  for (const Grant& g : table.allowed.at("plugin:opener|open_url")) EXPECT_EQ(g.scope, number);
}

// The fixed entries cover commands left out of services that are otherwise granted; the loop adds
// the commands of three services that have no grant at all.
TEST(BuiltinTable, RefusesEveryCommandOfTheUngrantedServices) {
  std::vector<std::string> refused = {"plugin:opener|reveal_item_in_dir", "plugin:opener|open_path",
                                      "plugin:app|app_show"};
  for (const auto& p : permission_vocabulary()) {
    if (p.service == "deep-link" || p.service == "global-shortcut" || p.service == "updater") {
      // Deny permissions have an empty allow list and add nothing here, so the commands come from
      // the allow permissions, rebuilt into the key form the table uses.
      for (auto c : p.allow) refused.push_back("plugin:" + std::string(p.service) + "|" + std::string(c));
    }
  }
  // Guards against an empty sweep: if the service names above matched nothing in the vocabulary,
  // just the three fixed commands would be tested. The three services must bring at least twelve
  // more, 15 in total.
  ASSERT_GE(refused.size(), 3u + 4 + 4 + 4);
  for (const auto& command : refused) {
    // The local page shows that the grant itself is missing; with the remote page alone, the
    // origin would be enough to explain the refusal.
    for (const auto page : {kLocalPage, kRemotePage}) {
      auto result = check_command(builtin_permission_table(), command, "main", "main", page);
      // The error is read on the next line, so a command that was admitted has to end the test
      // here.
      ASSERT_FALSE(result.ok()) << command << " from " << page;
      EXPECT_EQ(result.error().message, "Command " + command + " not allowed by ACL");
    }
  }
}

TEST(BuiltinTable, RefusesTheRemoteWebApplicationEverything) {
  // These three are granted to the local page in the same window, so the origin is the sole reason
  // for the refusal.
  for (const std::string command :
       {"plugin:notification|notify", "plugin:event|emit", "plugin:opener|open_url"}) {
    auto result = check_command(builtin_permission_table(), command, "main", "main", kRemotePage);
    ASSERT_FALSE(result.ok()) << command;
    EXPECT_EQ(result.error().message, "Command " + command + " not allowed by ACL");
  }
  // Repeats the check for each command in the table, so a grant added later is covered without
  // touching the list above.
  for (const auto& [command, grants] : builtin_permission_table().allowed) {
    EXPECT_FALSE(check_command(builtin_permission_table(), command, "main", "main", kRemotePage).ok())
        << command;
  }
}

TEST(BuiltinTable, AdmitsLocalPagesInTheMainWindowOnly) {
  const auto& table = builtin_permission_table();
  struct Case {
    const char* command;
    const char* window;
    bool allowed;
  };
  // The refused window labels show that "main" is matched whole and by case: neither "Main",
  // "main2" nor an empty label passes. The other refusals stay in the right window and vary the
  // command: two that have no grant in a known service, and one whose service does not exist.
  for (const Case& c : {
           Case{"plugin:window|show", "main", true},
           Case{"plugin:app|app_hide", "main", true},
           Case{"plugin:notification|notify", "main", true},
           Case{"plugin:app|app_show", "main", false},
           Case{"plugin:window|show", "settings", false},
           Case{"plugin:window|show", "Main", false},
           Case{"plugin:window|show", "main2", false},
           Case{"plugin:window|show", "", false},
           Case{"plugin:window|close", "main", false},
           Case{"plugin:unknown|show", "main", false},
       }) {
    // The same label is passed for window and web view, so a grant that matched on either one
    // would show up as admitted.
    auto result = check_command(table, c.command, c.window, c.window, kLocalPage);
    EXPECT_EQ(result.ok(), c.allowed) << c.command << " in " << c.window;
    if (!result.ok()) {
      EXPECT_EQ(result.error().message, std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
  // Runs the whole table through the check both ways, which ties the stored grants examined
  // earlier to the decision they lead to.
  for (const auto& [command, grants] : table.allowed) {
    EXPECT_TRUE(check_command(table, command, "main", "main", kLocalPage).ok()) << command;
    EXPECT_FALSE(check_command(table, command, "other", "other", kLocalPage).ok()) << command;
  }
}

TEST(BuiltinTable, OpenUrlCarriesItsScopeInOrder) {
  const auto& table = builtin_permission_table();
  auto result = check_command(table, "plugin:opener|open_url", "main", "main", kLocalPage);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // Takes the grants that the check kept, not the command alone, since the scope numbers sit on
  // the grants.
  const ScopeLists scope = collect_scopes(table, "plugin:opener|open_url", *result);
  EXPECT_EQ(scope.allow, kOpenUrlScope);
  EXPECT_TRUE(scope.deny.empty());

  // The counterpart without a scope: admitted, yet both lists are empty, so the open_url patterns
  // do not spill over to another command.
  auto show = check_command(table, "plugin:window|show", "main", "main", kLocalPage);
  ASSERT_TRUE(show.ok());
  const ScopeLists none = collect_scopes(table, "plugin:window|show", *show);
  EXPECT_TRUE(none.allow.empty());
  EXPECT_TRUE(none.deny.empty());
}

}  // namespace
}  // namespace ferroway::config
