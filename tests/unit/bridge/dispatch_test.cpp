#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/bridge/args.h"
#include "unit/bridge/bridge_fixture.h"

namespace ferroway::framework::bridge::testing {
namespace {

using nlohmann::json;

class Dispatch : public BridgeFixture {
 protected:
  Dispatch() {
    Service echo;
    echo.name = "echo";
    echo.commands["say"] = [](const json& args, CommandContext&) -> CommandResult {
      auto text = args::required<std::string>(args, "text", "say");
      if (!text) return text.error();
      return json(*text);
    };
    echo.commands["nothing"] = [](const json&, CommandContext&) -> CommandResult { return json(); };
    echo.commands["fail"] = [](const json&, CommandContext&) -> CommandResult { return Error{"it failed"}; };
    echo.commands["throw"] = [](const json&, CommandContext&) -> CommandResult {
      throw std::runtime_error("thrown");
    };
    echo.commands["context"] = [](const json&, CommandContext& context) -> CommandResult {
      return json{{"window", context.window_label},
                  {"webview", context.webview_label},
                  {"url", context.page_url},
                  {"local", context.local},
                  {"allow", context.scope.allow}};
    };
    services["echo"] = std::move(echo);
  }
};

TEST_F(Dispatch, RefusalsInTheOrderOfTheCheck) {
  struct Case {
    std::string command;
    bool grant;
    std::string expected;
  };
  const Case cases[] = {
      // The permission check comes first: an unknown service or command is refused by it unless granted.
      {"plugin:echo|say", false, "Command plugin:echo|say not allowed by ACL"},
      {"plugin:nowhere|go", false, "Command plugin:nowhere|go not allowed by ACL"},
      {"plugin:nowhere|go", true, "plugin nowhere not found"},
      {"plugin:echo|shout", true, "Command shout not found"},
      {"plugin:menu|new", true, "Command new not found"},
      {"plugin:tray|new", true, "Command new not found"},
      {"plugin:image|new", true, "Command new not found"},
      {"plugin:echo|say", true, "command say missing required key text"},
  };
  for (const auto& c : cases) {
    if (c.grant) granted.insert(c.command);
    auto answer = send_raw(json{{"id", 1}, {"cmd", c.command}, {"args", json::object()}}.dump());
    ASSERT_TRUE(answer.has_value()) << c.command;
    EXPECT_FALSE(answer->ok) << c.command;
    EXPECT_EQ(answer->value, c.expected) << c.command;
  }
}

TEST_F(Dispatch, AnswersAndFailuresOfTheCommand) {
  EXPECT_EQ(call("plugin:echo|say", {{"text", "hi"}}).value, "hi");
  const auto nothing = call("plugin:echo|nothing");
  EXPECT_TRUE(nothing.ok);
  EXPECT_TRUE(nothing.value.is_null());
  const auto failed = call("plugin:echo|fail");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "it failed");
  const auto thrown = call("plugin:echo|throw");
  EXPECT_FALSE(thrown.ok);
  EXPECT_EQ(thrown.value, "thrown");
}

TEST_F(Dispatch, TheCommandRunsOnAWorkerAndTheReplyOnTheMainThread) {
  granted.insert("plugin:echo|nothing");
  bool replied = false;
  bridge->handle(
      PageMessage{"main", "main", "fwlocal://localhost/", R"({"id":1,"cmd":"plugin:echo|nothing"})", 1},
      [&](bool, const std::string&) { replied = true; });
  EXPECT_EQ(workers.size(), 1u);
  EXPECT_TRUE(main.empty());
  workers.front()();
  workers.pop_front();
  EXPECT_FALSE(replied) << "the reply waits for the main thread";
  ASSERT_EQ(main.size(), 1u);
  main.front()();
  EXPECT_TRUE(replied);
}

// A service whose own threads cannot take the call on (too many running, or the system will start no
// more): that one call is rejected with the service's reason, and the command never runs.
TEST_F(Dispatch, ACallItsServiceCannotTakeOnIsRejectedWithItsReason) {
  bool ran = false;
  Service busy;
  busy.name = "busy";
  busy.commands["go"] = [&ran](const json&, CommandContext&) -> CommandResult {
    ran = true;
    return json();
  };
  busy.runner = [](std::function<void()>) -> Result<void> { return Error{"no thread for it"}; };
  services["busy"] = std::move(busy);
  const auto refused = call("plugin:busy|go");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "no thread for it");
  EXPECT_FALSE(ran);
  EXPECT_TRUE(workers.empty());
}

TEST_F(Dispatch, RefusalsNeverReachAWorker) {
  bool replied = false;
  bridge->handle(
      PageMessage{"main", "main", "https://app.balvek.com/app", R"({"id":1,"cmd":"plugin:echo|say"})", 1},
      [&](bool ok, const std::string& json) {
        replied = true;
        EXPECT_FALSE(ok);
        EXPECT_EQ(json, R"("Command plugin:echo|say not allowed by ACL")");
      });
  EXPECT_TRUE(replied) << "refused on the main thread at once";
  EXPECT_TRUE(workers.empty());
}

TEST_F(Dispatch, TheCallerComesFromTheBackendNotTheMessage) {
  scope.allow = {json{{"url", "https://*"}}};
  const auto answer = call("plugin:echo|context", {{"window", "other"}, {"url", "fwlocal://localhost/"}},
                           "fwlocal://localhost/a.html");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value["window"], "main");
  EXPECT_EQ(answer.value["webview"], "main");
  EXPECT_EQ(answer.value["url"], "fwlocal://localhost/a.html");
  EXPECT_EQ(answer.value["local"], true);
  EXPECT_EQ(answer.value["allow"], json::array({{{"url", "https://*"}}}));
}

TEST_F(Dispatch, BadMessagesAreRejectedWithoutReachingTheCheck) {
  for (const std::string body : {"", "nonsense", "[1,2]", R"({"id":1})", R"({"cmd":"plugin:echo|say"})",
                                 R"({"id":1,"cmd":"plugin:echo|say","args":[]})"}) {
    auto answer = send_raw(body);
    ASSERT_TRUE(answer.has_value()) << body;
    EXPECT_FALSE(answer->ok);
    EXPECT_TRUE(answer->value.get<std::string>().starts_with("invalid bridge message: ")) << body;
  }
  EXPECT_EQ(acl_calls, 0);
}

TEST_F(Dispatch, ChannelFetchIsExemptFromThePermissionCheck) {
  // Unknown data: refused, but by the bridge rather than the table.
  auto unknown = send_raw(R"({"id":1,"cmd":"plugin:__bridge|fetch_channel_data","args":{"id":99}})",
                          "https://app.balvek.com/app");
  ASSERT_TRUE(unknown.has_value());
  EXPECT_FALSE(unknown->ok);
  EXPECT_EQ(unknown->value, "channel data 99 not found");
  EXPECT_EQ(acl_calls, 0);
}

TEST_F(Dispatch, RepliesAreValidJsonEvenForInvalidUtf8) {
  Service bytes;
  bytes.name = "bytes";
  bytes.commands["bad"] = [](const json&, CommandContext&) -> CommandResult {
    return Error{"bad \xff byte"};
  };
  services["bytes"] = std::move(bytes);
  const auto answer = call("plugin:bytes|bad");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace ferroway::framework::bridge::testing
