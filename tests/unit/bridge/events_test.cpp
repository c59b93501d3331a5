/*
 * Exercises event delivery and channel messages at two levels: an EventBus driven directly, and
 * page commands sent through BridgeFixture. Native listeners run as callbacks before emit returns,
 * while page listeners show up as JSON messages that FakeHost records. Each take_sent() empties
 * that record, so a count covers only what was sent since the previous one. Page listeners and
 * held channel data belong to one document, identified by its web view and document number.
 */
#include "framework/bridge/events.h"

#include <gtest/gtest.h>

#include "framework/bridge/args.h"
#include "framework/bridge/page_link.h"
#include "unit/bridge/bridge_fixture.h"

namespace ferroway::framework::bridge::testing {
namespace {

using nlohmann::json;

TEST(EventNames, LettersDigitsAndFewMarks) {
  for (const char* ok : {"deep-link://new-url", "balvek:command-palette", "a_b", "X9"}) {
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  }
  for (const char* bad : {"", "a b", "a.b", "a\"b", "é", "a\nb"})
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

TEST(EventBus, NativeListenersHearTheWholeApplication) {
  EventBus bus;
  std::vector<std::string> heard;
  const auto id =
      bus.listen("deep-link://new-url", [&](const Event& e) { heard.push_back(e.payload.dump()); });
  bus.emit("deep-link://new-url", json::array({"ferroway://open"}));
  // A target does not narrow native listeners: this one is addressed to "main" and still lands in
  // `heard`, while the event named "other" below does not.
  bus.emit_to("main", "deep-link://new-url", json("to main"));
  bus.emit("other", json(1));
  EXPECT_EQ(heard, (std::vector<std::string>{R"(["ferroway://open"])", R"("to main")"}));
  bus.unlisten(id);
  bus.emit("deep-link://new-url", json(2));
  EXPECT_EQ(heard.size(), 2u);
}

TEST(EventBus, ListenersMayUnlistenWhileBeingCalled) {
  EventBus bus;
  int calls = 0;
  // Declared ahead of the listener and captured by reference, because listen() returns the number
  // only after the lambda exists.
  std::uint64_t id = 0;
  id = bus.listen("e", [&](const Event&) {
    ++calls;
    // Removal happens while emit() is still calling this listener, so the bus must not hold
    // anything across the call that unlisten() needs. The second emit finds no listener and
    // `calls` stays 1.
    bus.unlisten(id);
  });
  bus.emit("e", json());
  bus.emit("e", json());
  EXPECT_EQ(calls, 1);
}

TEST(EventBus, PageListenersByTargetAndDocument) {
  EventBus bus;
  auto host = std::make_shared<FakeHost>();
  const PageAddress main_doc{"main", "main", 3};
  const PageAddress other_doc{"other", "other", 4};
  bus.listen_page("e", main_doc, 11, std::nullopt, host);
  bus.listen_page("e", other_doc, 12, std::nullopt, host);
  bus.listen_page("e", other_doc, 13, std::string("main"), host);  // listens on "main"'s label

  // With no explicit target a page listener hears its own label, so 11 matches by label and 13 by
  // its target; 12 belongs to "other" and is skipped.
  bus.emit_to("main", "e", json{{"n", 1}});
  auto sent = host->take_sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].page.webview_label, "main");
  EXPECT_EQ(json::parse(sent[0].message)["cb"], 11);
  EXPECT_EQ(json::parse(sent[0].message)["data"]["payload"], json({{"n", 1}}));
  EXPECT_EQ(json::parse(sent[0].message)["data"]["event"], "e");
  EXPECT_EQ(json::parse(sent[1].message)["cb"], 13);

  bus.emit("e", json());
  EXPECT_EQ(host->take_sent().size(), 3u);

  // "main" loads another document: its listeners go, the other web view's stay.
  bus.drop_replaced(PageAddress{"main", "main", 5});
  // Listeners 12 and 13 remain. 13 stays although it listens on "main", because removal goes by
  // the document that registered, not by the label listened on.
  bus.emit("e", json());
  EXPECT_EQ(host->take_sent().size(), 2u);
}

TEST(EventBus, OnlyTheRegisteringDocumentMayUnlisten) {
  EventBus bus;
  auto host = std::make_shared<FakeHost>();
  const auto id = bus.listen_page("e", PageAddress{"main", "main", 1}, 5, std::nullopt, host);
  // The refused tries differ from the registration by web view, then document number, then event
  // name. The final call succeeds, which shows that the refusals left the listener in place.
  EXPECT_FALSE(bus.unlisten_page("e", id, PageAddress{"other", "other", 1}));
  EXPECT_FALSE(bus.unlisten_page("e", id, PageAddress{"main", "main", 2}));
  EXPECT_FALSE(bus.unlisten_page("f", id, PageAddress{"main", "main", 1}));
  EXPECT_TRUE(bus.unlisten_page("e", id, PageAddress{"main", "main", 1}));
  EXPECT_EQ(bus.page_listener_count(), 0u);
}

class EventCommands : public BridgeFixture {};

TEST_F(EventCommands, ListenEmitAndUnlistenFromAPage) {
  std::vector<json> native;
  bridge->events().listen("page-said", [&](const Event& e) { native.push_back(e.payload); });

  const auto listened = call("plugin:event|listen", {{"event", "page-said"}, {"handler", 21}});
  ASSERT_TRUE(listened.ok) << listened.value;
  ASSERT_TRUE(listened.value.is_number_unsigned());

  // The emitting page listens too, so one emit must reach both the native listener and the page
  // itself.
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "page-said"}, {"payload", {{"x", 1}}}}).ok);
  EXPECT_EQ(native, std::vector<json>{json({{"x", 1}})});
  auto sent = host->take_sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].page.document, 1u);
  EXPECT_EQ(json::parse(sent[0].message),
            json({{"cb", 21},
                  {"data", {{"event", "page-said"}, {"id", listened.value}, {"payload", {{"x", 1}}}}}}));

  ASSERT_TRUE(call("plugin:event|emit_to",
                   {{"target", {{"kind", "Window"}, {"label", "elsewhere"}}}, {"event", "page-said"}})
                  .ok);
  EXPECT_TRUE(host->take_sent().empty()) << "the page's window is not the target";
  // The target may be an object with kind and label or, as here, a bare label string.
  ASSERT_TRUE(call("plugin:event|emit_to", {{"target", "main"}, {"event", "page-said"}}).ok);
  EXPECT_EQ(host->take_sent().size(), 1u);

  ASSERT_TRUE(call("plugin:event|unlisten", {{"event", "page-said"}, {"eventId", listened.value}}).ok);
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "page-said"}}).ok);
  EXPECT_TRUE(host->take_sent().empty());
}

TEST_F(EventCommands, ArgumentTexts) {
  EXPECT_EQ(call("plugin:event|emit").value, "command emit missing required key event");
  EXPECT_EQ(call("plugin:event|emit", {{"event", "bad name"}}).value, "invalid event name");
  EXPECT_EQ(call("plugin:event|listen", {{"event", "e"}}).value,
            "command listen missing required key handler");
  // The key is present but -1 is no usable handler number. Only the start of the text is compared;
  // the rest is left open.
  EXPECT_TRUE(call("plugin:event|listen", {{"event", "e"}, {"handler", -1}})
                  .value.get<std::string>()
                  .starts_with("invalid args `handler` for command `listen`: "));
}

TEST_F(EventCommands, ListenersOfAReplacedDocumentAreDropped) {
  ASSERT_TRUE(
      call("plugin:event|listen", {{"event", "e"}, {"handler", 1}}, "fwlocal://localhost/", "main", 1).ok);
  // The next document's first call tells the bridge the old one is gone.
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "e"}}, "fwlocal://localhost/", "main", 2).ok);
  // The emit from document 2 finds nobody, so document 1's listener must be removed before the
  // command runs, not after.
  EXPECT_TRUE(host->take_sent().empty());
}

class Channels : public BridgeFixture {
 protected:
  Channels() {
    Service progress;
    progress.name = "progress";
    // Sends small, large, small, so the test can tell that numbering runs on across a message that
    // is held back.
    progress.commands["run"] = [](const json& args, CommandContext& context) -> CommandResult {
      auto channel = args::channel(args, "onEvent", "run", context);
      if (!channel) return channel.error();
      channel->send(json{{"event", "Started"}});
      channel->send(json{{"event", "Progress"}, {"data", std::string(kInlineChannelBytes + 10, 'x')}});
      channel->send(json{{"event", "Finished"}});
      return json();
    };
    services["progress"] = std::move(progress);
  }
};

TEST_F(Channels, MessagesAreNumberedInOrderAndLargeOnesAreFetched) {
  ASSERT_TRUE(call("plugin:progress|run", {{"onEvent", "__fw_channel__:9"}}).ok);
  auto sent = host->take_sent();
  ASSERT_EQ(sent.size(), 3u);
  const json first = json::parse(sent[0].message);
  EXPECT_EQ(first, json({{"ch", 9}, {"i", 0}, {"data", {{"event", "Started"}}}}));
  const json held = json::parse(sent[1].message);
  // The held message keeps its place in the numbering and carries a number under `fetch` instead
  // of `data`, so the page can still put the content in order.
  EXPECT_EQ(held["i"], 1);
  ASSERT_TRUE(held.contains("fetch"));
  EXPECT_FALSE(held.contains("data"));
  EXPECT_EQ(json::parse(sent[2].message)["i"], 2);

  // The page fetches the held message once, with the bridge's own command and no grant.
  granted.clear();
  const std::string fetch =
      json{{"id", 50}, {"cmd", kFetchChannelDataCommand}, {"args", {{"id", held["fetch"]}}}}.dump();
  auto data = send_raw(fetch);
  ASSERT_TRUE(data.has_value());
  ASSERT_TRUE(data->ok) << data->value;
  EXPECT_EQ(data->value["event"], "Progress");
  // The first fetch used up the held message, so a reply does arrive but reports failure.
  auto again = send_raw(fetch);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->ok);

  // Another document cannot fetch what was held for this one.
  ASSERT_TRUE(call("plugin:progress|run", {{"onEvent", "__fw_channel__:9"}}).ok);
  const json held_again = json::parse(host->take_sent()[1].message);
  // Same web view and a valid number, but document 2 is asking: knowing the number is not enough.
  auto stolen = send_raw(
      json{{"id", 51}, {"cmd", kFetchChannelDataCommand}, {"args", {{"id", held_again["fetch"]}}}}.dump(),
      "fwlocal://localhost/", "main", 2);
  ASSERT_TRUE(stolen.has_value());
  EXPECT_FALSE(stolen->ok);
}

}  // namespace
}  // namespace ferroway::framework::bridge::testing
