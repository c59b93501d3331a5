// The bridge over the built-in permission table: who may call what, and the scope a command gets.

#include <gtest/gtest.h>

#include "config/permissions/permission_table.h"
#include "framework/bridge/acl.h"
#include "framework/bridge/bridge.h"
#include "unit/bridge/queued_bridge.h"

namespace ferroway::framework::bridge {
namespace {

using nlohmann::json;

class BuiltInTable : public ::testing::Test {
 protected:
  BuiltInTable() {
    // Stand-ins for the desktop services: they answer with the scope they were handed.
    for (const char* name : {"opener", "notification", "deep-link", "updater", "global-shortcut"}) {
      Service service;
      service.name = name;
      for (const char* command : {"open_url", "notify", "get_current", "check", "register"}) {
        service.commands[command] = [](const json&, CommandContext& context) -> CommandResult {
          return json{{"allow", context.scope.allow}, {"deny", context.scope.deny}};
        };
      }
      services[name] = std::move(service);
    }
    BridgeSetup setup;
    setup.acl = permission_table_check(config::builtin_permission_table());
    setup.services = [this](std::string_view name) -> const Service* {
      const auto it = services.find(std::string(name));
      return it == services.end() ? nullptr : &it->second;
    };
    queued.build(std::move(setup));
  }

  std::pair<bool, json> call(const std::string& command, const std::string& url,
                             const std::string& window = "main") {
    return queued.call(command, url, json::object(), window);
  }

  std::map<std::string, Service> services;
  ferroway::testing::QueuedBridge queued;
};

TEST_F(BuiltInTable, TheWebApplicationIsRefusedWithTheTablesText) {
  for (const char* command : {"plugin:notification|notify", "plugin:event|emit", "plugin:opener|open_url",
                              "plugin:window|show", "plugin:app|version"}) {
    const auto [ok, value] = call(command, "https://app.balvek.com/app");
    EXPECT_FALSE(ok) << command;
    EXPECT_EQ(value, std::string("Command ") + command + " not allowed by ACL");
  }
}

TEST_F(BuiltInTable, LocalPagesOfMainOnly) {
  struct Case {
    const char* command;
    const char* window;
    bool admitted;
  };
  const Case cases[] = {
      {"plugin:notification|notify", "main", true},
      {"plugin:notification|notify", "other", false},
      {"plugin:opener|open_url", "main", true},
      {"plugin:deep-link|get_current", "main", false},
      {"plugin:updater|check", "main", false},
      {"plugin:global-shortcut|register", "main", false},
      {"plugin:opener|reveal_item_in_dir", "main", false},
  };
  for (const auto& c : cases) {
    const auto [ok, value] = call(c.command, "fwlocal://localhost/index.html", c.window);
    EXPECT_EQ(ok, c.admitted) << c.command << " in " << c.window << ": " << value;
    if (!c.admitted) {
      EXPECT_EQ(value, std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
}

TEST_F(BuiltInTable, OpenUrlGetsCommandScopeOne) {
  const auto [ok, value] = call("plugin:opener|open_url", "fwlocal://localhost/index.html");
  ASSERT_TRUE(ok) << value;
  EXPECT_EQ(value["allow"],
            json::array(
                {{{"url", "https://*"}}, {{"url", "http://*"}}, {{"url", "mailto:*"}}, {{"url", "tel:*"}}}));
  EXPECT_EQ(value["deny"], json::array());
  // Commands without a scope get empty lists.
  const auto notify = call("plugin:notification|notify", "fwlocal://localhost/index.html");
  ASSERT_TRUE(notify.first);
  EXPECT_EQ(notify.second["allow"], json::array());
}

}  // namespace
}  // namespace ferroway::framework::bridge
