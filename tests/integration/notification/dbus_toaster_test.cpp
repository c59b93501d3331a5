// The Linux toaster against a fake notification server: what Notify carries (application name, title,
// plain-text body, the desktop-entry hint and the sound hints), that a slow server holds up neither
// show() nor the toaster's end, and that a flood against a silent server costs a bounded amount.
#include "platform/gtk/desktop/dbus_toaster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "base/utf8.h"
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

// Resident memory of this process, from /proc/self/statm.
long resident_bytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

TEST(DbusToaster, AFloodAgainstASilentServerCostsABoundedAmount) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  DesktopPeer peer({"--silent"});  // answers nothing, not even GetCapabilities
  ASSERT_TRUE(peer.ok());
  // The log, as the toaster writes it from the caller's and its own thread.
  static struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
  } log;
  const guint handler = g_log_set_handler(
      nullptr, G_LOG_LEVEL_MESSAGE,
      +[](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
        auto* log = static_cast<Log*>(data);
        std::lock_guard lock(log->mutex);
        log->lines.push_back(message);
      },
      &log);
  // Titles of 1 MB whose cut would fall inside a three-byte character.
  std::string euros;
  for (int i = 0; i < (1 << 20) / 3; ++i) euros += "\xE2\x82\xAC";
  const std::string body(256 << 10, 'b');
  auto title = [&](int i) { return std::to_string(i) + ":" + euros; };
  auto toaster = std::make_unique<platform::gtk::DbusToaster>();

  // Every call is answered while the server has answered nothing at all.
  const long before = resident_bytes();
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(toaster->show(Toast{title(i), body, std::nullopt, kIdentifier}).ok());
  // 1,000 kept toasts would hold 1.25 GB; the queue holds a few dozen, cut short.
  EXPECT_LT(resident_bytes() - before, 64L << 20);

  // The newest toast reaches the server, cut between two characters; the oldest made way for it.
  const std::string last = title(999);
  std::vector<nlohmann::json> calls;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < end;) {
    calls = peer.calls("Notify", 0, std::chrono::seconds(0));
    if (!calls.empty() && calls.back()["summary"].get<std::string>().starts_with("999:")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_FALSE(calls.empty());
  const std::string summary = calls.back()["summary"];
  EXPECT_EQ(summary, utf8_prefix(last, platform::gtk::kMaxTitleBytes));
  EXPECT_GT(summary.size(), platform::gtk::kMaxTitleBytes - 3);
  EXPECT_EQ(calls.back()["body"], body.substr(0, platform::gtk::kMaxBodyBytes));
  EXPECT_LT(calls.size(), 1000u);
  // The capability query that went unanswered was not asked again for each toast.
  EXPECT_EQ(peer.calls("GetCapabilities", 0, std::chrono::seconds(0)).size(), 1u);
  toaster.reset();
  g_log_remove_handler(nullptr, handler);
  // The log says that toasts were dropped.
  EXPECT_NE(
      std::find_if(log.lines.begin(), log.lines.end(),
                   [](const std::string& m) { return m.find("dropping the oldest") != std::string::npos; }),
      log.lines.end());
}

TEST(DbusToaster, WithoutANotificationServerShowingIsDroppedQuietly) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  platform::gtk::DbusToaster toaster;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(toaster.show(Toast{"t", "b", std::nullopt, kIdentifier}).ok());
}

}  // namespace
}  // namespace ferroway::testing
