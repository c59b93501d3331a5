// One copy per session under mutter: a second start hands over and ends without a window, the running
// window comes forward with a time the window manager honours, and the desktop reaches it by name.
#include <gtest/gtest.h>

#include <algorithm>

#include "integration/hotkey/desktop_input.h"
#include "integration/notification/desktop_peer.h"
#include "integration/window_manager/window_manager.h"

namespace ferroway::testing {
namespace {

class UnderMutter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view.ok() && other.ok());
    ASSERT_TRUE(eventually([&] { return view.managed(); }, 60s)) << mutter.log();
  }
  // Another program takes the focus, as a click on it would.
  void focus_other() {
    ASSERT_TRUE(other.activate());
    ASSERT_TRUE(eventually([&] { return view.active() == other.window(); }));
  }

  Mutter mutter;
  WmView view;
  ManagedClient other;
};

class ShellUnderMutter : public UnderMutter {
 protected:
  void start_running() {
    running.start(app_url(), panel_url());
    ASSERT_TRUE(server.wait_report([](const json& r) { return r["page"] == "listener"; }))
        << running.stderr_text();
    ASSERT_TRUE(eventually([&] { return (window = view.client_of(running.child->pid())).has_value(); }));
  }
  // A copy that hands over ends in well under a second; one that waits out its own bus call's 10 s
  // time-out, or builds and runs a shell of its own, is still going when this has passed.
  static constexpr auto kHangGuard = 5s;
  // Starts a second copy and watches the window manager's client list until it ends, or for the hang
  // guard at most (then it has no status).
  struct SecondRun {
    std::optional<int> status;
    int most_windows = 0;
    std::string out, err;
  };
  SecondRun second_copy(std::vector<std::string> arguments,
                        std::vector<std::pair<std::string, std::string>> env = {}) {
    ShellProcess second;
    second.arguments = std::move(arguments);
    second.env = std::move(env);
    const auto began = std::chrono::steady_clock::now();
    second.start(app_url(), panel_url());
    SecondRun run;
    while (!second.child->status() && std::chrono::steady_clock::now() - began < kHangGuard) {
      run.most_windows = std::max(run.most_windows, view.clients_of(second.child->pid()));
      std::this_thread::sleep_for(5ms);
    }
    run.status = second.child->status();
    run.out = read_file(second.dir.path / "shell.out");
    run.err = second.stderr_text();
    return run;
  }
  std::string app_url() const { return server.origin() + "/app"; }
  std::string panel_url() const { return server.origin() + "/app?panel=tavon"; }
  bool requested(const std::string& path) const { return server.requests_for(path) > 0; }
  bool running_is_active() { return view.active() == *window; }

  StandIn server;
  ShellProcess running;
  std::optional<Window> window;
};

TEST_F(ShellUnderMutter, ASecondStartEndsAtOnceAndTheRunningWindowComesForward) {
  start_running();
  focus_other();
  const std::size_t clients = view.clients().size();

  const SecondRun second = second_copy({});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.most_windows, 0);
  EXPECT_EQ(second.out + second.err, "");
  EXPECT_TRUE(eventually([&] { return running_is_active(); }));
  EXPECT_EQ(view.clients().size(), clients);

  // Started by a launcher: its start-up id carries the click's time, and its start-up ends.
  focus_other();
  const std::string id = "test-launcher-1_TIME" + std::to_string(view.server_time());
  const SecondRun launched = second_copy({}, {{"DESKTOP_STARTUP_ID", id}});
  EXPECT_EQ(launched.status, 0) << launched.err;
  EXPECT_TRUE(eventually([&] { return running_is_active(); }));
  EXPECT_EQ(view.text_property(*window, "_NET_STARTUP_ID"), id);
  EXPECT_TRUE(eventually([&] {
    const auto messages = view.startup_messages();
    return std::find(messages.begin(), messages.end(), "remove: ID=\"" + id + "\"") != messages.end();
  }));

  EXPECT_FALSE(complained_of_no_time(mutter.log(), *window)) << mutter.log();
  EXPECT_FALSE(running.child->status().has_value());
}

TEST_F(ShellUnderMutter, ALinkGivenToASecondStartIsOpenedInTheRunningWindow) {
  start_running();
  focus_other();
  const SecondRun second = second_copy({"ferroway://app/projects/7"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.most_windows, 0);
  EXPECT_TRUE(eventually([&] { return requested("/app/projects/7"); }));
  EXPECT_TRUE(eventually([&] { return running_is_active(); }));

  // A link that maps to none only brings the window forward.
  focus_other();
  const int loads = server.requests_for("/app");
  const SecondRun unmapped = second_copy({"ferroway://billing/x"});
  EXPECT_EQ(unmapped.status, 0) << unmapped.err;
  EXPECT_TRUE(eventually([&] { return running_is_active(); }));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(server.requests_for("/app"), loads);
  EXPECT_FALSE(requested("/billing/x"));
}

// Two starts at once both find the name free before they build; the one that loses the claim still
// hands over before its window exists, and ends.
TEST_F(ShellUnderMutter, TwoStartsAtOnceLeaveOneWindow) {
  ShellProcess first, second;
  first.start(app_url(), panel_url());
  second.start(app_url(), panel_url());
  ASSERT_TRUE(eventually([&] { return first.child->status() || second.child->status(); }, 60s))
      << first.stderr_text() << second.stderr_text();
  ShellProcess& ended = first.child->status() ? first : second;
  ShellProcess& runs = first.child->status() ? second : first;
  EXPECT_EQ(ended.child->status(), 0) << ended.stderr_text();
  EXPECT_TRUE(eventually([&] { return view.clients_of(runs.child->pid()) == 1; })) << runs.stderr_text();
  EXPECT_FALSE(runs.child->status().has_value());
}

TEST_F(ShellUnderMutter, ControlKBringsTheWindowWithTheKeyPressTime) {
  start_running();
  focus_other();
  ASSERT_TRUE(xdotool("key ctrl+k"));
  EXPECT_TRUE(eventually([&] { return running_is_active(); }));
  EXPECT_TRUE(eventually([&] { return palette_events(server) >= 1; }));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(palette_events(server), 1);
  EXPECT_FALSE(complained_of_no_time(mutter.log(), *window)) << mutter.log();
}

// The Exec line of the entry's desktop action, field codes aside.
std::string action_exec(const std::string& entry, const std::string& action) {
  const auto group = entry.find("[Desktop Action " + action + "]");
  if (group == std::string::npos) return {};
  const auto exec = entry.find("\nExec=", group);
  if (exec == std::string::npos) return {};
  const auto end = entry.find('\n', exec + 1);
  return entry.substr(exec + 6, end - exec - 6);
}

std::string gdbus_activate_action(const std::string& action) {
  return "gdbus call --session --dest com.balvek.ferroway --object-path /com/balvek/ferroway --method "
         "org.freedesktop.Application.ActivateAction " +
         action + " '[]' '{}'";
}

TEST_F(ShellUnderMutter, TheDesktopEntryNamesTheWindowAndItsActionsReachIt) {
  start_running();
  const auto klass = view.window_class(*window);
  ASSERT_TRUE(klass.has_value());
  EXPECT_EQ(klass->instance, "com.balvek.ferroway");
  EXPECT_EQ(klass->klass, "com.balvek.ferroway");
  const std::string entry = read_file(kSourceDir / "packaging/com.balvek.ferroway.desktop");
  EXPECT_NE(entry.find("\nStartupWMClass=" + klass->klass + "\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nStartupNotify=true\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nActions=open;tavon;command-palette;\n"), std::string::npos) << entry;
  EXPECT_EQ(action_exec(entry, "command-palette"), "ferroway --command-palette");

  // The palette listeners the app's pages have put in place so far: one a load.
  const auto listeners = [&] {
    const auto reports = server.reports();
    return std::count_if(reports.begin(), reports.end(),
                         [](const json& r) { return r["page"] == "listener"; });
  };

  // The entry's "tavon" action, as a dock runs it: the panel loads and the window comes forward.
  focus_other();
  const auto before_panel = listeners();
  const std::string tavon = action_exec(entry, "tavon");
  ASSERT_FALSE(tavon.empty());
  ASSERT_EQ(std::system(("set -f; " + tavon + " >/dev/null").c_str()), 0) << tavon;
  EXPECT_TRUE(eventually([&] { return requested("/app?panel=tavon"); }));
  EXPECT_TRUE(eventually([&] { return running_is_active(); }));
  // The panel's page is in place before the next load is counted, so its listener is not taken for
  // that of the next one.
  EXPECT_TRUE(eventually([&] { return listeners() > before_panel; }));

  // "open" goes back to the app URL; "command-palette" does what Control+K does.
  const auto loaded = listeners();
  ASSERT_EQ(std::system(("set -f; " + action_exec(entry, "open") + " >/dev/null").c_str()), 0);
  // The app page again, its palette listener in place.
  EXPECT_TRUE(eventually([&] { return listeners() > loaded; }));
  ASSERT_EQ(std::system((gdbus_activate_action("command-palette") + " >/dev/null").c_str()), 0);
  EXPECT_TRUE(eventually([&] { return palette_events(server) == 1; }));
  // The tray's "quit" is no action of the desktop's: refused, and the shell runs on.
  EXPECT_NE(std::system((gdbus_activate_action("quit") + " >/dev/null 2>&1").c_str()), 0);
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(running.child->status().has_value());
}

// A bus any user may connect to, so that another user's call reaches the shell at all.
constexpr const char* kOpenBusConfig = R"(<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>)";

TEST_F(ShellUnderMutter, AnotherUsersCallIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "calling as another user needs root";
  TempDir dir;
  { std::ofstream(dir.path / "bus.conf") << kOpenBusConfig; }
  LineProcess daemon({"dbus-daemon", "--config-file=" + (dir.path / "bus.conf").string(), "--nofork",
                      "--nopidfile", "--print-address=1"});
  const auto address = daemon.wait_lines(1);
  ASSERT_EQ(address.size(), 1u);
  running.env = {{"DBUS_SESSION_BUS_ADDRESS", address[0]}};
  start_running();

  const std::string as_nobody =
      "setpriv --reuid=65534 --regid=65534 --clear-groups env DBUS_SESSION_BUS_ADDRESS='" + address[0] +
      "' " + gdbus_activate_action("tavon") + " >'" + (dir.path / "refused").string() + "' 2>&1";
  EXPECT_NE(std::system(as_nobody.c_str()), 0);
  EXPECT_NE(read_file(dir.path / "refused").find("AccessDenied"), std::string::npos)
      << read_file(dir.path / "refused");
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(requested("/app?panel=tavon"));

  // The same call from this user is taken.
  const std::string as_user =
      "env DBUS_SESSION_BUS_ADDRESS='" + address[0] + "' " + gdbus_activate_action("tavon") + " >/dev/null";
  EXPECT_EQ(std::system(as_user.c_str()), 0);
  EXPECT_TRUE(eventually([&] { return requested("/app?panel=tavon"); }));
}

}  // namespace
}  // namespace ferroway::testing
