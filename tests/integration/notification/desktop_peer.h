#pragma once

// Test peers on a session bus of the test's own: PrivateBus starts a dbus-daemon and points this
// process (and what it starts) at it, so tests that own well-known names can run side by side;
// DesktopPeer runs fake-desktop-peer there and collects the calls it reports. Tests and benchmarks
// share them, so they report trouble through ok() rather than a test framework.

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace ferroway::testing {

// A child process whose standard output is read line by line on a thread.
class LineProcess {
 public:
  explicit LineProcess(std::vector<std::string> argv) {
    std::vector<gchar*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(
            nullptr, args.data(), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
            // Ends with the test, even when the test never gets to end it.
            +[](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, &pid_, nullptr, &out, nullptr,
            &error)) {
      std::fprintf(stderr, "cannot start %s: %s\n", argv[0].c_str(), error->message);
      g_clear_error(&error);
      return;
    }
    reader_ = std::thread([this, out] {
      std::string pending;
      char buffer[4096];
      for (;;) {
        const ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
          std::lock_guard lock(mutex_);
          lines_.push_back(pending.substr(0, end));
          pending.erase(0, end + 1);
          changed_.notify_all();
        }
      }
      close(out);
    });
  }
  ~LineProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
    if (reader_.joinable()) reader_.join();
  }
  LineProcess(const LineProcess&) = delete;
  LineProcess& operator=(const LineProcess&) = delete;

  // The first count lines, once there are that many (fewer on time-out).
  std::vector<std::string> wait_lines(std::size_t count,
                                      std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    if (pid_ > 0) changed_.wait_for(lock, timeout, [&] { return lines_.size() >= count; });
    return {lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(std::min(count, lines_.size()))};
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  GPid pid_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

class PrivateBus {
 public:
  PrivateBus() : daemon_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}) {
    const auto lines = daemon_.wait_lines(1);
    if (lines.empty()) return;
    address = lines[0];
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  bool ok() const { return !address.empty(); }
  std::string address;

 private:
  LineProcess daemon_;
};

class DesktopPeer {
 public:
  explicit DesktopPeer(std::vector<std::string> flags = {}) : process_(command(std::move(flags))) {
    ready_ = process_.wait_lines(1) == std::vector<std::string>{R"({"ready":true})"};
  }
  // The peer owns its names on the bus.
  bool ok() const { return ready_; }
  // The calls of a method received so far, once there are at least count of them.
  std::vector<nlohmann::json> calls(const std::string& method, std::size_t count,
                                    std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      std::vector<nlohmann::json> found;
      for (const auto& line : process_.lines()) {
        auto call = nlohmann::json::parse(line);
        if (call.value("method", "") == method) found.push_back(std::move(call));
      }
      if (found.size() >= count || std::chrono::steady_clock::now() > end) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  static std::vector<std::string> command(std::vector<std::string> flags) {
    flags.insert(flags.begin(), std::string(FERROWAY_BIN_DIR) + "/fake-desktop-peer");
    return flags;
  }
  LineProcess process_;
  bool ready_ = false;
};

}  // namespace ferroway::testing
