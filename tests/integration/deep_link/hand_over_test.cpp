// A link opened while the shell runs: the second copy hands it to the running one and ends with 0,
// printing nothing, and the running window goes where the link maps.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "integration/hotkey/desktop_input.h"
#include "integration/shell/desktop_view.h"
#include "integration/shell/harness.h"

namespace ferroway::testing {
namespace {

bool requested(const StandIn& server, const std::string& path) {
  return server.requests_for(path) > 0;
}

// The href of the last app page load the stand-in heard of (frames report too).
std::string last_page(const StandIn& server) {
  std::string href;
  for (const auto& r : server.reports()) {
    if (r.value("page", "") == "app" && r.contains("href")) href = r["href"];
  }
  return href;
}

class DeepLinkShellTest : public ::testing::Test {
 protected:
  // Starts the copy that runs and waits for its page.
  void start_running(std::vector<std::string> arguments = {}) {
    running.arguments = std::move(arguments);
    running.start(app_url(), app_url() + "?panel=tavon");
    ASSERT_TRUE(server.wait_report([](const json& r) { return r["page"] == "listener"; }))
        << running.stderr_text();
  }
  // A second copy with arguments; answers how it ended.
  std::optional<int> second_copy(std::vector<std::string> arguments) {
    ShellProcess second;
    second.arguments = std::move(arguments);
    second.start(app_url(), app_url() + "?panel=tavon");
    const auto status = second.child->wait_exit(90s);
    second_stderr = second.stderr_text();
    return status;
  }
  std::string app_url() const { return server.origin() + "/app"; }

  StandIn server;
  ShellProcess running;
  std::string second_stderr;
};

TEST_F(DeepLinkShellTest, AStartLinkIsRecordedAndTheWindowOpensAtTheAppUrl) {
  start_running({"ferroway://app/projects/7"});
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(last_page(server), app_url());
  EXPECT_FALSE(requested(server, "/app/projects/7"));
}

TEST_F(DeepLinkShellTest, ASecondCopyHandsItsLinkToTheRunningWindow) {
  start_running();
  EXPECT_EQ(second_copy({"ferroway://app/projects/7?tab=files"}), 0);
  EXPECT_EQ(second_stderr, "");
  EXPECT_TRUE(eventually([&] { return requested(server, "/app/projects/7?tab=files"); }));
  EXPECT_TRUE(eventually([&] { return last_page(server) == app_url() + "/projects/7?tab=files"; }));
  EXPECT_FALSE(running.child->status().has_value());
}

TEST_F(DeepLinkShellTest, ALinkThatMapsToNoneOnlyBringsTheWindowForward) {
  start_running();
  X11View x;
  OtherClient other;
  ASSERT_TRUE(x.ok() && other.ok());
  std::optional<TopLevel> window;
  ASSERT_TRUE(eventually([&] { return (window = x.window_of(running.child->pid())).has_value(); }));
  const int loads = server.requests_for("/app");

  other.take_focus();
  ShellProcess second;
  second.arguments = {"ferroway://billing/x"};
  second.start(app_url(), app_url() + "?panel=tavon");
  EXPECT_EQ(second.child->wait_exit(90s), 0);
  EXPECT_TRUE(eventually([&] { return other.focused_top_level() == window->id; }));
  // No navigation, and no start page of a second window.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(server.requests_for("/app"), loads);
  EXPECT_FALSE(requested(server, "/billing/x"));
}

TEST_F(DeepLinkShellTest, ACopyWithTwoArgumentsHandsNothingOver) {
  start_running();
  EXPECT_EQ(second_copy({"ferroway://app/projects/8", "ferroway://app/projects/9"}), 0);
  EXPECT_EQ(second_stderr, "");
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(requested(server, "/app/projects/8"));
  EXPECT_FALSE(requested(server, "/app/projects/9"));
}

// Opens links in the running copy as a copy of the same user does.
bool open_over_bus(const std::vector<std::string>& links) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& link : links) g_variant_builder_add(&list, "s", link.c_str());
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "com.balvek.ferroway", "/com/balvek/ferroway", "org.freedesktop.Application", "Open",
      g_variant_new("(asa{sv})", &list, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  g_object_unref(bus);
  if (!answer) return false;
  g_variant_unref(answer);
  return true;
}

TEST_F(DeepLinkShellTest, ThreeLinksOfOneEventNavigateInOrderAndEndOnTheLast) {
  start_running();
  ASSERT_TRUE(open_over_bus({"ferroway://app/1", "ferroway://app/2", "ferroway://app/3"}));
  EXPECT_TRUE(eventually([&] { return last_page(server) == app_url() + "/3"; }));
  // Loads the engine let go of before they reached the network are not seen; those seen are in order.
  std::vector<std::string> seen;
  for (const auto& e : server.journal()) {
    const std::string path = e.value("path", "");
    if (e["kind"] == "request" && (path == "/app/1" || path == "/app/2" || path == "/app/3"))
      seen.push_back(path);
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << seen.size();
  EXPECT_EQ(seen.back(), "/app/3");

  // A bad payload changes nothing.
  ASSERT_TRUE(open_over_bus({"ferroway://app/4", "not a url"}));
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(requested(server, "/app/4"));
}

}  // namespace
}  // namespace ferroway::testing
