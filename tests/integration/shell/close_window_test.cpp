// Closing the MainWindow ends the program, and what the page stored just before is kept for the
// next run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "desktop_view.h"
#include "harness.h"

namespace ferroway::testing {
namespace {

TEST(CloseWindow, EndsTheProgramAndKeepsCookiesAndLocalStorage) {
  StandIn server;
  TempDir data;
  X11View x;
  ASSERT_TRUE(x.ok());

  ShellProcess first;
  first.start(server.origin() + "/app?store=kept-42", server.origin() + "/app?panel=tavon", data.path);
  ASSERT_TRUE(server.wait_report([](const json& r) { return r["page"] == "app" && r["local"] == "kept-42"; }))
      << first.stderr_text();
  std::optional<TopLevel> window;
  ASSERT_TRUE(eventually([&] { return (window = x.window_of(first.child->pid())).has_value(); }));
  x.request_close(window->id);
  EXPECT_EQ(first.child->wait_exit(), 0) << first.stderr_text();

  ShellProcess second;
  second.start(server.origin() + "/app?next-run", server.origin() + "/app?panel=tavon", data.path);
  const auto report = server.wait_report([](const json& r) {
    return r["page"] == "app" && r["href"].get<std::string>().ends_with("?next-run");
  });
  ASSERT_TRUE(report) << second.stderr_text();
  EXPECT_EQ((*report)["local"], "kept-42");
  EXPECT_NE((*report)["cookie"].get<std::string>().find("standin=kept-42"), std::string::npos)
      << report->dump();
  EXPECT_TRUE(fs::exists(data.path / "com.balvek.ferroway"));
}

// Keeps every core busy while it lives, so the shell's exit runs on a machine with no time to spare.
class CpuLoad {
 public:
  CpuLoad() {
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
      spinners_.emplace_back([this] {
        volatile unsigned long spins = 0;
        while (!stop_) spins = spins + 1;
      });
    }
  }
  ~CpuLoad() {
    stop_ = true;
    for (auto& s : spinners_) s.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

TEST(CloseWindow, TwentyRunsUnderLoadEachKeepWhatTheLastStoredAndLeaveNoTrayIconBehind) {
  StandIn server;
  TempDir data;
  TempDir temporary;  // the shell's TMPDIR: the tray icon file goes here
  X11View x;
  ASSERT_TRUE(x.ok());
  CpuLoad load;

  for (int run = 1; run <= 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string value = "run-" + std::to_string(run);
    ShellProcess shell;
    shell.env = {{"TMPDIR", temporary.path.string()}};
    shell.start(server.origin() + "/app?store=" + value, server.origin() + "/app?panel=tavon", data.path);
    const auto report = server.wait_report(
        [&](const json& r) {
          return r["page"] == "app" && r["href"].get<std::string>().ends_with("store=" + value);
        },
        90s);
    ASSERT_TRUE(report) << shell.stderr_text();
    if (run > 1) {
      // What the run before stored just before its window closed.
      const std::string before = "run-" + std::to_string(run - 1);
      EXPECT_EQ((*report)["before"]["local"], before) << report->dump();
      EXPECT_NE((*report)["before"]["cookie"].get<std::string>().find("standin=" + before), std::string::npos)
          << report->dump();
    }
    std::optional<TopLevel> window;
    ASSERT_TRUE(eventually([&] { return (window = x.window_of(shell.child->pid())).has_value(); }, 60s));
    x.request_close(window->id);
    ASSERT_EQ(shell.child->wait_exit(60s), 0) << shell.stderr_text();
    for (const auto& entry : fs::directory_iterator(temporary.path)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("ferroway-tray-"))
          << "the tray icon's temporary folder was left behind: " << entry.path();
    }
  }
}

}  // namespace
}  // namespace ferroway::testing
