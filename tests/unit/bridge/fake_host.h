/*
 * Keeps everything in memory: window commands change the same table that window_state() and
 * window_labels() read, so a test can check a command's effect there. Page messages pile up in
 * `sent` until take_sent() moves them out; the mutex guards that list, so sending and taking may
 * happen on different threads.
 */
#pragma once

// A bridge host without a display: records what the bridge sends to pages and answers window facts
// from a table the test fills.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/bridge/bridge_host.h"

namespace ferroway::framework::bridge::testing {

struct SentMessage {
  PageAddress page;
  std::string message;
};

class FakeHost : public BridgeHost {
 public:
  void send_to_page(const PageAddress& page, std::string message) override {
    std::lock_guard lock(mutex);
    sent.push_back({page, std::move(message)});
  }
  std::vector<std::string> window_labels() override {
    std::vector<std::string> labels;
    for (const auto& [label, state] : windows) labels.push_back(label);
    return labels;
  }
  // An unknown label gives no value here, whereas set_visible, focus and toggle_maximize use at()
  // and throw std::out_of_range, so a test must enter a window before commanding it.
  std::optional<WindowState> window_state(const std::string& label) override {
    const auto it = windows.find(label);
    if (it == windows.end()) return std::nullopt;
    return it->second;
  }
  std::vector<MonitorInfo> monitors() override { return monitor_list; }
  std::optional<Point> cursor_position() override { return Point{12, 34}; }
  Result<void> set_visible(const std::string& label, bool visible) override {
    windows.at(label).visible = visible;
    return {};
  }
  Result<void> focus(const std::string& label) override {
    windows.at(label).focused = true;
    return {};
  }
  Result<void> toggle_maximize(const std::string& label) override {
    windows.at(label).maximized = !windows.at(label).maximized;
    return {};
  }
  Result<void> toggle_devtools(const std::string&) override { return {}; }

  std::vector<SentMessage> take_sent() {
    std::lock_guard lock(mutex);
    // Leaves `sent` empty, so a second call in a row returns nothing unless something was sent in
    // between.
    return std::exchange(sent, {});
  }

  std::mutex mutex;
  std::vector<SentMessage> sent;
  std::map<std::string, WindowState> windows;
  std::vector<MonitorInfo> monitor_list;
};

}  // namespace ferroway::framework::bridge::testing
