// The notification page script in the real engine, with the real "notification" service, the built-in
// permission table and the Linux toaster talking to a fake notification server on a bus of its own.
#include <gtest/gtest.h>

#include "config/shell_config.h"
#include "integration/bridge/engine_fixture.h"
#include "integration/notification/desktop_peer.h"
#include "integration/notification/notification_service.h"
#include "platform/gtk/desktop/dbus_toaster.h"

namespace ferroway::bridge_engine {
namespace {

using testing::DesktopPeer;
using testing::PrivateBus;

constexpr const char* kRemoteUrl = "https://app.balvek.com/app";
constexpr const char* kLocalUrl = "fwlocal://localhost/index.html";
// Used for both addresses, so the two pages differ in their URL and not in their content.
const std::string kPage = "<!doctype html><html><body><p>page</p></body></html>";

// The order of members matters: constructing bus sets DBUS_SESSION_BUS_ADDRESS, which the process
// started by peer inherits.
struct Desktop {
  PrivateBus bus;
  DesktopPeer peer;
};

// One bus and one server for the whole process; they live as long as the engine does.
Desktop& desktop() {
  // Never deleted, so no destructor stops the two child processes; the parent-death signal set at
  // their start does.
  static Desktop* made = new Desktop();
  return *made;
}

class NotificationPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The first call to desktop() starts the bus and sets its address, so it has to come before
    // the engine and the toaster are created.
    ASSERT_TRUE(desktop().bus.ok());
    ASSERT_TRUE(desktop().peer.ok());
    local_pages()["/index.html"] = kPage;
    Engine& engine = Engine::get();
    // The engine outlives the suite, so the set-up may run again in the same process, as with
    // --gtest_repeat; a service that is already there is not opened twice.
    if (engine.extra_services.count("notification")) return;
    integration::DesktopOs os;
    os.toaster = std::make_shared<platform::gtk::DbusToaster>();
    ASSERT_TRUE(engine.open_main_with_service(
        integration::make_notification_service(config::build_shell_config(), os)));
  }

  // The notifications shown up to and including the one titled summary (in the order they reached
  // the server); empty when it never comes.
  std::vector<json> shown_until(const std::string& summary) {
    // Asks for one more notification each round and looks at the newest. If "Hi" and "Plain"
    // arrived, a search for "Plain" sees "Hi" at count 1, then returns both at count 2. The peer
    // is shared, so calls from earlier tests are included, and a repeated summary finds its first
    // use.
    for (std::size_t count = 1;; ++count) {
      auto calls = desktop().peer.calls("Notify", count);
      // Fewer than asked for means that calls() timed out, so nothing new came within its 30
      // seconds.
      if (calls.size() < count) {
        ADD_FAILURE() << "no notification " << summary;
        return {};
      }
      if (calls[count - 1]["summary"] == summary) {
        calls.resize(count);
        return calls;
      }
    }
  }
  // When nothing came, shown_until has already recorded the failure.
  json shown(const std::string& summary) {
    auto calls = shown_until(summary);
    return calls.empty() ? json() : calls.back();
  }

  Engine& engine = Engine::get();
};

TEST_F(NotificationPage, TheWebApplicationShowsNothingAndReadsDenied) {
  engine.load("main", kRemoteUrl, kPage);
  // The rejection listener is added before the first notification so that it misses none. Refusals
  // arrive asynchronously, so the script polls for two of them, at most 500 times 10 ms, about 5
  // seconds. The 'resolved ' prefix would tell a granted request from the refusal text.
  const json seen = engine.run("main", R"(
      const rejections = [];
      window.addEventListener('unhandledrejection', (e) => rejections.push(String(e.reason)));
      const seen = {before: Notification.permission};
      try {
        new Notification('Remote', {body: 'x'});
        Notification('Remote again');
        seen.threw = false;
      } catch (e) { seen.threw = String(e); }
      seen.request = await Notification.requestPermission().then(v => 'resolved ' + v, e => e);
      seen.after = Notification.permission;
      try { Notification.permission = 'granted'; seen.assign = 'assigned'; } catch (e) { seen.assign = e.message; }
      seen.afterAssign = Notification.permission;
      for (let i = 0; i < 500 && rejections.length < 2; i++) await new Promise(r => setTimeout(r, 10));
      seen.rejections = rejections;
      return seen;)");
  EXPECT_EQ(seen["before"], "denied");
  // Neither form throws, since the refusal only shows up later as an unhandled rejection.
  EXPECT_EQ(seen["threw"], false);
  EXPECT_EQ(seen["request"], "Command plugin:notification|request_permission not allowed by ACL");
  EXPECT_EQ(seen["after"], "denied");
  EXPECT_EQ(seen["assign"], "Readonly property");
  EXPECT_EQ(seen["afterAssign"], "denied");
  // One entry for the constructor and one for the plain call.
  EXPECT_EQ(seen["rejections"], json({"Command plugin:notification|notify not allowed by ACL",
                                      "Command plugin:notification|notify not allowed by ACL"}));

  // A permitted page's notification arrives; none of the web application's came before it.
  engine.load("main", kLocalUrl);
  engine.run("main", "new Notification('sentinel');");
  // A notification that must not appear cannot be waited for; the sentinel gives the wait an end.
  const auto calls = shown_until("sentinel");
  ASSERT_FALSE(calls.empty());
  // Checks the prefix, which covers both "Remote" and "Remote again", because the list may also
  // hold other tests' notifications.
  for (const auto& call : calls)
    EXPECT_FALSE(call["summary"].get<std::string>().starts_with("Remote")) << call;
}

TEST_F(NotificationPage, APermittedPageReachesTheNotificationServer) {
  engine.load("main", kLocalUrl);
  // Both notifications are made before requestPermission is called, while the property still reads
  // "denied", and both are expected at the server below.
  const json seen = engine.run("main", R"(
      const seen = {initial: Notification.permission};
      seen.enumerable = Object.keys(Notification).includes('permission');
      const options = {body: 'There'};
      seen.made = typeof new Notification('Hi', options);
      seen.called = typeof Notification('Plain');
      seen.options = options;
      seen.frozen = Object.isFrozen(options);
      seen.answer = await Notification.requestPermission();
      seen.after = Notification.permission;
      try { Notification.permission = 'denied'; } catch (e) { seen.assign = e.message; }
      const bridge = window.__FERROWAY_BRIDGE__;
      seen.state = await bridge.invoke('plugin:notification|permission_state').catch(e => e);
      seen.granted = await bridge.invoke('plugin:notification|is_permission_granted');
      seen.badOptions = await bridge.invoke('plugin:notification|notify', {options: {title: 5}}).catch(e => e);
      return seen;)");
  // The property starts as "denied" even on a permitted page and reads "granted" after the request
  // is answered.
  EXPECT_EQ(seen["initial"], "denied");
  EXPECT_EQ(seen["enumerable"], true);
  EXPECT_EQ(seen["made"], "object");
  EXPECT_EQ(seen["called"], "undefined");
  // The script writes the title into the caller's own options object and freezes it, so the page
  // sees both changes.
  EXPECT_EQ(seen["options"], json({{"body", "There"}, {"title", "Hi"}}));
  EXPECT_EQ(seen["frozen"], true);
  EXPECT_EQ(seen["answer"], "granted");
  EXPECT_EQ(seen["after"], "granted");
  EXPECT_EQ(seen["assign"], "Readonly property");
  // An unknown command, as opposed to the "not allowed by ACL" text of a refused one.
  EXPECT_EQ(seen["state"], "Command permission_state not found");
  EXPECT_EQ(seen["granted"], true);
  // The title is the number 5 where a string is required. The "(/title)" part is present only when
  // nlohmann::json is built with JSON_DIAGNOSTICS.
  EXPECT_EQ(
      seen["badOptions"],
      "invalid args `options` for command `notify`: [json.exception.type_error.302] (/title) type must be "
      "string, but is number");

  // Waits for the server, as the page script can return before the notification gets there.
  const json hi = shown("Hi");
  EXPECT_EQ(hi["app_name"], "Ferroway");
  EXPECT_EQ(hi["body"], "There");
  // Compares the whole object, so an additional hint fails the test too.
  EXPECT_EQ(hi["hints"], json({{"desktop-entry", "com.balvek.ferroway"}, {"suppress-sound", true}}));
  // Without options the body is sent as an empty string.
  EXPECT_EQ(shown("Plain")["body"], "");
}

}  // namespace
}  // namespace ferroway::bridge_engine
