// The permission vocabulary compiled in beside the table: its naming rule, the opener's extra
// permission, and the default sets.
#include "config/permissions/vocabulary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace ferroway::config {
namespace {

// Gives the name that capabilities and sets use, e.g. "core:window" and "allow-show" become
// "core:window:allow-show".
std::string qualified(std::string_view prefix, std::string_view id) {
  return std::string(prefix) + ":" + std::string(id);
}

// Commands are spelled with underscores and permission names with dashes: "reveal_item_in_dir"
// becomes "reveal-item-in-dir".
std::string dashed(std::string_view command) {
  std::string s(command);
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

TEST(Vocabulary, EveryCommandHasAnAllowAndADenyPermission) {
  std::map<std::string, const VocabularyPermission*> by_id;
  for (const auto& p : permission_vocabulary()) {
    // emplace reports false for a name already present, so two permissions with the same qualified
    // name fail here.
    EXPECT_TRUE(by_id.emplace(qualified(p.prefix, p.identifier), &p).second) << p.identifier;
  }
  // Counts the allow permissions, whose deny partners are looked up as they are met. The total at
  // the end then leaves room for no entry beyond those pairs and the one extra.
  size_t commands = 0;
  for (const auto& p : permission_vocabulary()) {
    // The size test skips "allow-default-urls", which has the prefix but names no command.
    if (p.allow.size() == 1 && p.identifier.starts_with("allow-")) {
      ++commands;
      EXPECT_EQ(p.identifier, "allow-" + dashed(p.allow[0]));
      const auto deny = by_id.find(qualified(p.prefix, "deny-" + dashed(p.allow[0])));
      // Has to stop the test, since the lines below dereference the iterator.
      ASSERT_NE(deny, by_id.end()) << p.identifier;
      EXPECT_TRUE(deny->second->allow.empty());
      ASSERT_EQ(deny->second->deny.size(), 1u);
      EXPECT_EQ(deny->second->deny[0], p.allow[0]);
    }
  }
  // allow and deny per command, plus the opener's "allow-default-urls".
  EXPECT_EQ(permission_vocabulary().size(), 2 * commands + 1);
}

TEST(Vocabulary, DefaultUrlsGrantsNoCommandButCarriesAScope) {
  const auto it = std::find_if(
      permission_vocabulary().begin(), permission_vocabulary().end(),
      [](const auto& p) { return qualified(p.prefix, p.identifier) == "opener:allow-default-urls"; });
  ASSERT_NE(it, permission_vocabulary().end());
  EXPECT_TRUE(it->allow.empty());
  EXPECT_TRUE(it->deny.empty());
  // The scope is stored as JSON text. Parsing both sides makes spacing irrelevant, while the order
  // of the array still counts.
  EXPECT_EQ(nlohmann::json::parse(it->scope_allow),
            nlohmann::json::parse(
                R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
}

TEST(Vocabulary, DefaultSetsNameTheDocumentedPermissions) {
  std::map<std::string, std::set<std::string>> sets;
  for (const auto& s : permission_sets()) {
    EXPECT_EQ(s.identifier, "default");
    // Looking the set up by name creates its entry even if it has no members, so an empty default
    // set is still counted below.
    auto& members = sets[qualified(s.prefix, s.identifier)];
    for (auto m : s.permissions) members.insert(std::string(m));
  }
  // Has to come before the lookups that follow: operator[] adds a missing name, which would raise
  // the count and make an absent set look like an empty one.
  EXPECT_EQ(sets.size(), 15u);  // the fourteen services and "core"
  EXPECT_EQ(sets["core:default"],
            (std::set<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                   "core:webview:default", "core:app:default", "core:image:default",
                                   "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(sets["deep-link:default"], std::set<std::string>{"deep-link:allow-get-current"});
  EXPECT_TRUE(sets["global-shortcut:default"].empty());
  // Wider than what the built-in table grants: reveal_item_in_dir is in this default set but
  // refused by the table.
  EXPECT_EQ(sets["opener:default"],
            (std::set<std::string>{"opener:allow-open-url", "opener:allow-reveal-item-in-dir",
                                   "opener:allow-default-urls"}));
  EXPECT_EQ(sets["updater:default"],
            (std::set<std::string>{"updater:allow-check", "updater:allow-download", "updater:allow-install",
                                   "updater:allow-download-and-install"}));
  // The built-in table lists 31 window commands, three more than this set. Hide, show and
  // set_focus are granted there but absent here, so they cannot come from this default.
  EXPECT_EQ(sets["core:window:default"].size(), 28u);
  for (const char* excluded :
       {"core:window:allow-hide", "core:window:allow-show", "core:window:allow-set-focus"}) {
    EXPECT_EQ(sets["core:window:default"].count(excluded), 0u) << excluded;
  }
  // The same pattern for the app service: nine commands in the built-in table, eight here, with
  // app_hide as the one this set lacks.
  EXPECT_EQ(sets["core:app:default"].count("core:app:allow-app-hide"), 0u);
  EXPECT_EQ(sets["core:app:default"].size(), 8u);
  EXPECT_EQ(sets["core:menu:default"].size(), 22u);
  EXPECT_EQ(sets["core:tray:default"].size(), 12u);
  EXPECT_EQ(sets["notification:default"].size(), 16u);
}

}  // namespace
}  // namespace ferroway::config
