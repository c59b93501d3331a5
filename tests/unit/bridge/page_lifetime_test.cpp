// What the bridge keeps for one document (held channel data, event listeners, application listeners)
// goes when the next document commits, whether or not that document ever calls.
#include <gtest/gtest.h>

#include <memory>

#include "framework/bridge/args.h"
#include "framework/bridge/page_link.h"
#include "unit/bridge/bridge_fixture.h"

namespace ferroway::framework::bridge::testing {
namespace {

using nlohmann::json;

class PageLifetime : public BridgeFixture {
 protected:
  PageLifetime() {
    Service keep;
    keep.name = "keep";
    // Holds one large channel message for the page and hands the test the page's link.
    keep.commands["hold"] = [this](const json& args, CommandContext& context) -> CommandResult {
      auto channel = args::channel(args, "onEvent", "hold", context);
      if (!channel) return channel.error();
      channel->send(json(std::string(kInlineChannelBytes + 1, 'x')));
      page = context.page;
      return json();
    };
    services["keep"] = std::move(keep);
  }

  // The number the bridge gave the held message, from what it sent the page.
  std::uint64_t held_number() {
    const auto sent = host->take_sent();
    EXPECT_FALSE(sent.empty());
    return sent.empty() ? 0 : json::parse(sent.back().message)["fetch"].get<std::uint64_t>();
  }

  std::shared_ptr<PageLink> page;
};

TEST_F(PageLifetime, ACommitDropsTheReplacedDocumentsStateAtOnce) {
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "e"}, {"handler", 1}}).ok);
  ASSERT_TRUE(call("plugin:app|register_listener", {{"event", "back"}, {"handler", "__fw_channel__:3"}}).ok);
  ASSERT_TRUE(call("plugin:keep|hold", {{"onEvent", "__fw_channel__:9"}}).ok);
  host->take_sent();
  ASSERT_TRUE(page);
  EXPECT_EQ(bridge->events().page_listener_count(), 1u);
  EXPECT_EQ(page->listener_count(), 1u);
  EXPECT_EQ(page->held_count(), 1u);

  // The next document commits and never calls.
  bridge->document_committed({"main", "main", 2});
  EXPECT_EQ(bridge->events().page_listener_count(), 0u);
  EXPECT_EQ(page->listener_count(), 0u);
  EXPECT_EQ(page->held_count(), 0u);
  bridge->events().emit("e", json(1));
  EXPECT_TRUE(host->take_sent().empty());

  // A command of the old document still running cannot hold data for it any more.
  page->hold(std::string(10, 'y'));
  EXPECT_EQ(page->held_count(), 0u);
}

TEST_F(PageLifetime, ACommitInAnotherWebViewOrOfTheSameDocumentKeepsTheState) {
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "e"}, {"handler", 1}}).ok);
  ASSERT_TRUE(call("plugin:keep|hold", {{"onEvent", "__fw_channel__:9"}}).ok);
  const std::uint64_t held = held_number();
  bridge->document_committed({"other", "other", 5});
  bridge->document_committed({"main", "main", 1});
  EXPECT_EQ(bridge->events().page_listener_count(), 1u);

  const auto data =
      send_raw(json{{"id", 7}, {"cmd", kFetchChannelDataCommand}, {"args", {{"id", held}}}}.dump());
  ASSERT_TRUE(data.has_value());
  EXPECT_TRUE(data->ok) << data->value;
}

TEST_F(PageLifetime, AppListenersBelongToTheirDocument) {
  ASSERT_TRUE(call("plugin:app|register_listener", {{"event", "back"}, {"handler", "__fw_channel__:3"}}).ok);
  ASSERT_TRUE(call("plugin:keep|hold", {{"onEvent", "__fw_channel__:9"}}).ok);
  ASSERT_EQ(page->listener_count(), 1u);
  ASSERT_TRUE(call("plugin:app|remove_listener", {{"event", "back"}, {"id", 3}}).ok);
  EXPECT_EQ(page->listener_count(), 0u);
}

TEST_F(PageLifetime, TheChannelFetchNeedsNoGrantButADenialHolds) {
  ASSERT_TRUE(call("plugin:keep|hold", {{"onEvent", "__fw_channel__:9"}}).ok);
  const std::uint64_t held = held_number();
  const std::string fetch =
      json{{"id", 8}, {"cmd", kFetchChannelDataCommand}, {"args", {{"id", held}}}}.dump();
  denied.insert(std::string(kFetchChannelDataCommand));
  const auto refused = send_raw(fetch);
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->value, texts::not_allowed_by_acl(kFetchChannelDataCommand));

  denied.clear();
  granted.clear();
  const auto fetched = send_raw(fetch);
  ASSERT_TRUE(fetched.has_value());
  EXPECT_TRUE(fetched->ok) << fetched->value;
}

}  // namespace
}  // namespace ferroway::framework::bridge::testing
