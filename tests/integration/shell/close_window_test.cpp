// Closing the MainWindow ends the program, and what the page stored just before is kept for the
// next run.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "desktop_view.h"
#include "harness.h"

namespace ferroway::testing {
namespace {

// Two runs share one data folder. The second page address stores nothing, so the value it reports
// can only come from the first run. One server collects the reports of both, and the "?next-run"
// ending tells them apart.
TEST(CloseWindow, EndsTheProgramAndKeepsCookiesAndLocalStorage) {
  StandIn server;
  TempDir data;
  X11View x;
  ASSERT_TRUE(x.ok());

  ShellProcess first;
  first.start(server.origin() + "/app?store=kept-42", server.origin() + "/app?panel=tavon", data.path);
  // The window is closed only after the page has reported the stored value; closing earlier would
  // test nothing.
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

struct ProcessStat {
  std::string name;  // cut at 15 characters
  char state = '?';
  pid_t parent = 0;
};

// /proc/PID/stat is "PID (NAME) STATE PPID ...", and the name may hold spaces.
std::optional<ProcessStat> read_stat(const fs::path& proc_dir) {
  std::ifstream in(proc_dir / "stat");
  std::string line;
  // A process can end between being listed and being read, so a missing or empty file is an
  // ordinary result, not an error.
  if (!std::getline(in, line)) return std::nullopt;
  // The name may hold parentheses too, hence the first "(" and the last ")". For "12 (a) b) S 1"
  // the name is "a) b", and the rest reads as state S and parent 1.
  const auto open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcessStat stat;
  stat.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  rest >> stat.state >> stat.parent;
  return stat;
}

// Finds direct children only. The name is compared as a prefix because the kernel cuts it at 15
// characters: "WebKitNetworkProcess" appears as "WebKitNetworkPr", which "WebKitNetwork" still
// matches.
std::vector<pid_t> children_named(pid_t parent, std::string_view name) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    // Process folders have all-digit names; this skips entries such as "self" and "meminfo", and
    // keeps std::stoi below to digits.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto stat = read_stat(entry.path());
    if (stat && stat->parent == parent && stat->name.starts_with(name)) found.push_back(std::stoi(pid));
  }
  return found;
}

// A zombie has finished running and only waits for its parent to collect it, so it counts as
// ended, as does a process with no readable entry.
bool process_ended(pid_t pid) {
  const auto stat = read_stat(fs::path("/proc") / std::to_string(pid));
  return !stat || stat->state == 'Z' || stat->state == 'X';
}

TEST(CloseWindow, WhatThePageStoredIsKeptWhenTheEngineIsSlowToWriteIt) {
  StandIn server;
  TempDir data;
  X11View x;
  ASSERT_TRUE(x.ok());

  ShellProcess first;
  first.start(server.origin() + "/app?store=slow-7", server.origin() + "/app?panel=tavon", data.path);
  ASSERT_TRUE(server.wait_report([](const json& r) { return r["page"] == "app" && r["local"] == "slow-7"; }))
      << first.stderr_text();
  // Collected while the shell is alive: once it has ended, a surviving process gets another parent
  // and could no longer be found as its child.
  std::vector<pid_t> network;
  ASSERT_TRUE(
      eventually([&] { return !(network = children_named(first.child->pid(), "WebKitNetwork")).empty(); }));
  std::optional<TopLevel> window;
  ASSERT_TRUE(eventually([&] { return (window = x.window_of(first.child->pid())).has_value(); }));
  // The engine's network process, which keeps cookies and localStorage, gets no time for a few
  // seconds as the window closes: what a busy machine can do to it. The shell waits for it.
  for (const pid_t pid : network) kill(pid, SIGSTOP);
  x.request_close(window->id);
  // An empty result is the wanted one here: the shell must still be running after three seconds
  // with its network process stopped.
  const auto ended_early = first.child->wait_exit(3s);
  // Resumed before the second wait, since a stopped process can neither write its data nor end by
  // itself.
  for (const pid_t pid : network) kill(pid, SIGCONT);
  EXPECT_FALSE(ended_early.has_value()) << "the shell ended while its engine had not yet written its data";
  EXPECT_EQ(first.child->wait_exit(), 0) << first.stderr_text();
  for (const pid_t pid : network)
    EXPECT_TRUE(process_ended(pid)) << "the engine's network process outlived the shell";

  ShellProcess second;
  second.start(server.origin() + "/app?after-slow", server.origin() + "/app?panel=tavon", data.path);
  const auto report = server.wait_report([](const json& r) {
    return r["page"] == "app" && r["href"].get<std::string>().ends_with("?after-slow");
  });
  ASSERT_TRUE(report) << second.stderr_text();
  EXPECT_EQ((*report)["local"], "slow-7") << report->dump();
  EXPECT_NE((*report)["cookie"].get<std::string>().find("standin=slow-7"), std::string::npos)
      << report->dump();
}

// Keeps every core busy while it lives, so the shell's exit runs on a machine with no time to spare.
class CpuLoad {
 public:
  CpuLoad() {
    // hardware_concurrency may return 0 when the number of cores is unknown, so at least one
    // thread spins; with 8 reported, 8 do.
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
      spinners_.emplace_back([this] {
        // The volatile writes give the loop work that the compiler may not drop.
        volatile unsigned long spins = 0;
        while (!stop_) spins = spins + 1;
      });
    }
  }
  ~CpuLoad() {
    // Set before joining, or the threads would spin on and join would never return.
    stop_ = true;
    for (auto& s : spinners_) s.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

// All runs share one data folder, and each page reports what it found there before storing its own
// value. Run 2 checks "run-1", and so on up to run 20, which checks "run-19".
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
          // The server still holds the reports of earlier runs, so the address must end with this
          // run's value; a plain search for "store=run-1" would also match "store=run-11".
          return r["page"] == "app" && r["href"].get<std::string>().ends_with("store=" + value);
        },
        90s);
    ASSERT_TRUE(report) << shell.stderr_text();
    // The first run starts with an empty folder and has nothing to compare with.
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
    // Stops the test on failure, because the next run opens the same data folder and needs this
    // shell gone.
    ASSERT_EQ(shell.child->wait_exit(60s), 0) << shell.stderr_text();
    // Looked at only after the exit, as the folder may rightly exist while the shell runs.
    for (const auto& entry : fs::directory_iterator(temporary.path)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("ferroway-tray-"))
          << "the tray icon's temporary folder was left behind: " << entry.path();
    }
  }
}

}  // namespace
}  // namespace ferroway::testing
