#pragma once

// A Wayland session of the test's own: weston's headless backend on a private runtime folder and
// socket, and the environment a client needs to reach it with no X display at all.

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "integration/shell/harness.h"

namespace ferroway::testing {

class Weston {
 public:
  Weston()
      : child_({"/usr/bin/weston", "--backend=headless-backend.so", "--socket=" + std::string(kSocket),
                "--idle-time=0"},
               {{"XDG_RUNTIME_DIR", runtime().string()}}, dir_.path / "weston.out", dir_.path / "weston.log",
               {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) {
    // The compositor creates its socket once it listens.
    ready_ = eventually([&] { return fs::exists(runtime() / kSocket); }, 60s);
  }
  ~Weston() { child_.terminate(); }

  bool ready() const { return ready_; }
  std::string log() const { return read_file(dir_.path / "weston.log"); }

  // What a client of this session gets; DISPLAY and GDK_BACKEND are to be unset (client_unset).
  std::vector<std::pair<std::string, std::string>> client_env() const {
    return {{"XDG_RUNTIME_DIR", runtime().string()},
            {"WAYLAND_DISPLAY", kSocket},
            {"XDG_SESSION_TYPE", "wayland"}};
  }
  static std::vector<std::string> client_unset() { return {"DISPLAY", "GDK_BACKEND"}; }

 private:
  static constexpr const char* kSocket = "wayland-test";
  fs::path runtime() const {
    const fs::path path = dir_.path / "runtime";
    // Wayland wants the runtime folder private to its user.
    fs::create_directories(path);
    chmod(path.c_str(), 0700);
    return path;
  }

  TempDir dir_;
  Child child_;
  bool ready_ = false;
};

// text without what GTK says once at start in a headless session, which has no seat (no keyboard or
// pointer): a real session has one.
inline std::string without_seatless_warning(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.find("assertion 'GDK_IS_SEAT (seat)' failed") != std::string::npos) continue;
    kept += line + "\n";
  }
  return kept;
}

}  // namespace ferroway::testing
