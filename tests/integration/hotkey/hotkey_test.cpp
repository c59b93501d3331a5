// Control+K on a real X server: the shell's grab, its window coming forward and the page's event.
#include <gtest/gtest.h>

#include "integration/hotkey/desktop_input.h"
#include "integration/shell/desktop_view.h"
#include "integration/shell/harness.h"

namespace ferroway::testing {
namespace {

// Long enough for a stray event to reach the stand-in, were one sent.
constexpr auto kSettle = 1500ms;

class HotKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(other.ok() && x.ok());
    shell.start(server.origin() + "/app", server.origin() + "/app?panel=tavon");
    // The page's palette listener is in place (setup, the grab included, was done before).
    ASSERT_TRUE(server.wait_report([](const json& r) { return r["page"] == "listener"; }))
        << shell.stderr_text();
    ASSERT_TRUE(eventually([&] { return (window = x.window_of(shell.child->pid())).has_value(); }));
  }

  // Waits for the count of palette events to reach n, then for a moment more in case another comes.
  int palette_events_after(int n) {
    eventually([&] { return palette_events(server) >= n; });
    std::this_thread::sleep_for(kSettle);
    return palette_events(server);
  }

  StandIn server;
  ShellProcess shell;
  OtherClient other;
  X11View x;
  std::optional<TopLevel> window;
};

TEST_F(HotKeyTest, ControlKWhileAnotherClientHasFocusBringsTheWindowAndOneEvent) {
  other.take_focus();
  ASSERT_EQ(other.focused_top_level(), other.window());
  ASSERT_TRUE(xdotool("key ctrl+k"));
  EXPECT_EQ(palette_events_after(1), 1);
  EXPECT_TRUE(eventually([&] { return other.focused_top_level() == window->id; }));
  // The grab took the key: the other client saw Control go down, never K.
  EXPECT_EQ(other.key_presses_seen(XK_k), 0);

  // Held for a second: still one.
  other.take_focus();
  ASSERT_TRUE(xdotool("keydown ctrl+k sleep 1 keyup ctrl+k"));
  EXPECT_EQ(palette_events_after(2), 2);

  // Three presses, three events.
  ASSERT_TRUE(xdotool("key --delay 200 ctrl+k ctrl+k ctrl+k"));
  EXPECT_EQ(palette_events_after(5), 5);
}

TEST_F(HotKeyTest, OnlyExactlyControlKAndTheLockKeysDoNotMatter) {
  // Other modifiers: nothing. The Control+K after them shows their (absent) events would have come first.
  ASSERT_TRUE(xdotool("key ctrl+shift+k alt+k ctrl+alt+k k"));
  ASSERT_TRUE(xdotool("key ctrl+k"));
  EXPECT_EQ(palette_events_after(1), 1);

  // With Num Lock on, and with Caps Lock on, it still works.
  ASSERT_TRUE(xdotool("key Num_Lock"));
  ASSERT_TRUE(xdotool("key ctrl+k"));
  EXPECT_EQ(palette_events_after(2), 2);
  ASSERT_TRUE(xdotool("key Caps_Lock"));
  ASSERT_TRUE(xdotool("key ctrl+k"));
  EXPECT_EQ(palette_events_after(3), 3);
  ASSERT_TRUE(xdotool("key Num_Lock Caps_Lock"));
}

TEST_F(HotKeyTest, ASecondCopyHandsOverAndEndsWhileTheFirstKeepsIt) {
  ShellProcess second;
  second.start(server.origin() + "/app", server.origin() + "/app?panel=tavon");
  EXPECT_EQ(second.child->wait_exit(90s), 0);
  EXPECT_EQ(second.stderr_text(), "");

  EXPECT_FALSE(shell.child->status().has_value());
  other.take_focus();
  ASSERT_TRUE(xdotool("key ctrl+k"));
  EXPECT_EQ(palette_events_after(1), 1);
  EXPECT_TRUE(eventually([&] { return other.focused_top_level() == window->id; }));
}

TEST(HotKeyHeldElsewhere, AProgramHoldingControlKBeforeTheStartEndsItWithTheRegistrationError) {
  Display* holder = XOpenDisplay(nullptr);
  ASSERT_NE(holder, nullptr);
  XGrabKey(holder, XKeysymToKeycode(holder, XK_k), ControlMask, DefaultRootWindow(holder), False,
           GrabModeAsync, GrabModeAsync);
  XSync(holder, False);

  StandIn server;
  ShellProcess shell;
  shell.start(server.origin() + "/app", server.origin() + "/app?panel=tavon");
  EXPECT_EQ(shell.child->wait_exit(90s), 1);
  EXPECT_TRUE(shell.stderr_text().starts_with(
      "Failed to setup app: HotKey already registered: Control+K (key KeyK, hot-key number 131147)"))
      << shell.stderr_text();
  XCloseDisplay(holder);
}

}  // namespace
}  // namespace ferroway::testing
