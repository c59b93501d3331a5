// The MainWindow as the X server sees it: title, inner size, minimum size, centred position.
#include <gtest/gtest.h>

#include "desktop_view.h"
#include "harness.h"

namespace ferroway::testing {
namespace {

TEST(MainWindow, OpensAtItsSettingsAndKeepsItsTitle) {
  StandIn server;
  ShellProcess shell;
  shell.start(server.origin() + "/app", server.origin() + "/app?panel=tavon");
  // Once the page ran, its document title ("Balvek stand-in app") has been set.
  ASSERT_TRUE(server.wait_report([](const json& r) { return r["page"] == "app"; })) << shell.stderr_text();

  X11View x;
  ASSERT_TRUE(x.ok());
  std::optional<TopLevel> window;
  ASSERT_TRUE(eventually([&] { return (window = x.window_of(shell.child->pid())).has_value(); }));

  EXPECT_EQ(window->title, "Ferroway");
  EXPECT_EQ(window->width, 1280);
  EXPECT_EQ(window->height, 832);
  EXPECT_EQ(window->min_width, 960);
  EXPECT_EQ(window->min_height, 640);
  // Without a window manager the window stands where the shell put it: centred on the screen.
  EXPECT_EQ(window->x, (x.screen_width() - 1280) / 2);
  EXPECT_EQ(window->y, (x.screen_height() - 832) / 2);
}

// The programs running below pid (children, grandchildren, ...).
std::vector<fs::path> programs_below(pid_t root) {
  std::vector<fs::path> programs;
  for (const pid_t pid : descendants(root)) {
    std::error_code ignored;
    programs.push_back(fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", ignored));
  }
  return programs;
}

TEST(MainWindow, WebContentRunsInTheSandbox) {
  StandIn server;
  ShellProcess shell;
  shell.start(server.origin() + "/app", server.origin() + "/app?panel=tavon");
  ASSERT_TRUE(server.wait_report([](const json& r) { return r["page"] == "app"; })) << shell.stderr_text();
  const auto programs = programs_below(shell.child->pid());
  const auto named = [&](const std::string& name) {
    return std::any_of(programs.begin(), programs.end(),
                       [&](const fs::path& p) { return p.filename() == name; });
  };
  EXPECT_TRUE(named("WebKitWebProcess"));
  // The engine starts its web processes through bubblewrap only when the sandbox is on.
  EXPECT_TRUE(named("bwrap"));
}

}  // namespace
}  // namespace ferroway::testing
