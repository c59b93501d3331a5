// The Linux toaster against a fake notification server: what Notify carries (application name, title,
// plain-text body, the desktop-entry hint and the sound hints), and that a slow server holds up
// neither show() nor the toaster's end.
#include "platform/gtk/dbus_toaster.h"

#include <gtest/gtest.h>

#include "integration/notification/desktop_peer.h"

namespace ferroway::testing {
namespace {

using integration::Toast;
using nlohmann::json;

constexpr const char* kIdentifier = "com.balvek.ferroway";

TEST(DbusToaster, SendsTheTitleBodyAndHintsToTheNotificationServer) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  DesktopPeer peer;
  ASSERT_TRUE(peer.ok());
  platform::gtk::DbusToaster toaster;
  struct Case {
    std::optional<std::string> sound;
    json hints;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {{"desktop-entry", kIdentifier}, {"suppress-sound", true}}},
      {"Beep", {{"desktop-entry", kIdentifier}, {"suppress-sound", true}}},
      {"Default", {{"desktop-entry", kIdentifier}}},
      {"Mail", {{"desktop-entry", kIdentifier}, {"sound-name", "message-new-email"}}},
      {"IM", {{"desktop-entry", kIdentifier}, {"sound-name", "message-new-instant"}}},
      {"SMS", {{"desktop-entry", kIdentifier}, {"sound-name", "message-new-instant"}}},
      {"Reminder", {{"desktop-entry", kIdentifier}, {"sound-name", "alarm-clock-elapsed"}}},
      {"Alarm3", {{"desktop-entry", kIdentifier}, {"sound-name", "alarm-clock-elapsed"}}},
      {"Call10", {{"desktop-entry", kIdentifier}, {"sound-name", "phone-incoming-call"}}},
  };
  // One at a time, so each arrives in order.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(toaster.show(Toast{"Hi " + std::to_string(i), "There", cases[i].sound, kIdentifier}).ok());
    ASSERT_EQ(peer.calls("Notify", i + 1).size(), i + 1);
  }
  const auto calls = peer.calls("Notify", cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].sound.value_or("(absent)"));
    EXPECT_EQ(calls[i]["app_name"], "Ferroway");
    EXPECT_EQ(calls[i]["replaces_id"], 0);
    EXPECT_EQ(calls[i]["summary"], "Hi " + std::to_string(i));
    EXPECT_EQ(calls[i]["body"], "There");
    EXPECT_EQ(calls[i]["actions"], json::array({"default", ""}));
    EXPECT_EQ(calls[i]["hints"], cases[i].hints);
    EXPECT_EQ(calls[i]["expire_timeout"], -1);
  }
}

TEST(DbusToaster, KeepsTheBodyPlainTextWhereTheServerReadsMarkup) {
  const std::string body = "<b>bold</b> & <a href='x'>link</a>";
  for (const bool markup : {true, false}) {
    SCOPED_TRACE(markup ? "server reads markup" : "server shows text");
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    DesktopPeer peer(markup ? std::vector<std::string>{"--markup"} : std::vector<std::string>{});
    ASSERT_TRUE(peer.ok());
    platform::gtk::DbusToaster toaster;
    ASSERT_TRUE(toaster.show(Toast{"<i>title</i> &", body, "Default", kIdentifier}).ok());
    const auto calls = peer.calls("Notify", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["summary"], "<i>title</i> &");
    EXPECT_EQ(calls[0]["body"],
              markup ? "&lt;b&gt;bold&lt;/b&gt; &amp; &lt;a href=&apos;x&apos;&gt;link&lt;/a&gt;" : body);
  }
}

TEST(DbusToaster, ASlowServerHoldsUpNothing) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  DesktopPeer peer({"--delay-ms", "600000"});  // never answers within the test
  ASSERT_TRUE(peer.ok());
  auto toaster = std::make_unique<platform::gtk::DbusToaster>();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(toaster->show(Toast{"t", "b", std::nullopt, kIdentifier}).ok());
  // Every call reached the server although none was answered: they are in flight together.
  EXPECT_EQ(peer.calls("Notify", 20).size(), 20u);
  // Ending the toaster cancels them instead of waiting (a hang here fails the test by its time-out).
  toaster.reset();
}

TEST(DbusToaster, WithoutANotificationServerShowingIsDroppedQuietly) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  platform::gtk::DbusToaster toaster;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(toaster.show(Toast{"t", "b", std::nullopt, kIdentifier}).ok());
}

}  // namespace
}  // namespace ferroway::testing
