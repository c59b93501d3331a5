#pragma once

// A backend without a display, for services built into a real App: window requests are recorded in
// order, work for the main thread is queued until the test runs it, and hot keys are grabbed from a
// table the test can press keys on and fill with combinations "held by another client".

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "config/permissions/permission_table.h"
#include "config/shell_config.h"
#include "framework/app.h"
#include "framework/backend.h"

namespace ferroway::testing {

struct FakeDesktop {
  std::mutex mutex;
  std::vector<std::string> requests;  // "navigate main URL", "show main", "eval main SCRIPT", ...
  std::deque<std::function<void()>> posted;
  std::map<std::uint32_t, framework::HotKeyHandler> grabbed;
  std::set<std::uint32_t> held_elsewhere;
  std::vector<std::uint32_t> ungrabbed;
  std::function<void(framework::PageMessage, framework::PageReply)> page_messages;  // set by the bridge
  bool loop_ended = false;  // exit() then answers that there is no loop left to end

  void record(std::string request) {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(request));
  }
  std::vector<std::string> take_requests() {
    std::lock_guard lock(mutex);
    return std::exchange(requests, {});
  }
  // Runs what was posted to the main thread (on the calling thread, which is the App's main thread).
  void run_posted() {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex);
        if (posted.empty()) return;
        work = std::move(posted.front());
        posted.pop_front();
      }
      work();
    }
  }
  void press(std::uint32_t id, framework::HotKeyState state = framework::HotKeyState::pressed) {
    grabbed.at(id)(state);
  }
};

class FakeBackend final : public framework::Backend {
 public:
  explicit FakeBackend(std::shared_ptr<FakeDesktop> desktop) : desktop_(std::move(desktop)) {}

  Result<void> create_window(const framework::WindowSettings& settings) override {
    desktop_->record("create " + settings.label + " " + settings.url);
    return {};
  }
  bool has_window(const std::string&) override { return true; }
  Result<void> navigate(const std::string& label, const std::string& url) override {
    desktop_->record("navigate " + label + " " + url);
    return {};
  }
  Result<void> show(const std::string& label) override {
    desktop_->record("show " + label);
    return {};
  }
  Result<void> unminimize(const std::string& label) override {
    desktop_->record("unminimize " + label);
    return {};
  }
  Result<void> focus(const std::string& label) override {
    desktop_->record("focus " + label);
    return {};
  }
  Result<void> evaluate_script(const std::string& label, const std::string& script) override {
    desktop_->record("eval " + label + " " + script);
    return {};
  }
  std::string current_url(const std::string&) override { return {}; }
  Result<void> create_tray(const framework::TraySettings&) override { return {}; }
  void register_local_scheme(const std::string&, framework::SchemeHandler) override {}
  void set_page_message_handler(
      std::function<void(framework::PageMessage, framework::PageReply)> handler) override {
    desktop_->page_messages = std::move(handler);
  }

  std::optional<framework::HotKeyRefusal> register_hot_key(const framework::HotKey& hot_key,
                                                           framework::HotKeyHandler on_event) override {
    if (desktop_->held_elsewhere.count(hot_key.id)) return framework::HotKeyRefusal{true, "BadAccess"};
    if (hot_key.key == "F24") return framework::HotKeyRefusal{false, "the system said no"};
    desktop_->grabbed[hot_key.id] = std::move(on_event);
    return std::nullopt;
  }
  void unregister_hot_key(std::uint32_t id) override {
    desktop_->grabbed.erase(id);
    desktop_->ungrabbed.push_back(id);
  }

  void post(std::function<void()> work) override {
    std::lock_guard lock(desktop_->mutex);
    desktop_->posted.push_back(std::move(work));
  }
  int run(std::function<void()> on_ready) override {
    on_ready();
    return 0;
  }
  bool exit(int code) override {
    desktop_->record("exit " + std::to_string(code));
    return !desktop_->loop_ended;
  }

 private:
  std::shared_ptr<FakeDesktop> desktop_;
};

// An App with the built-in configuration, the given services and the fake backend.
inline std::unique_ptr<framework::App> build_app(const std::shared_ptr<FakeDesktop>& desktop,
                                                 std::vector<framework::Service> services) {
  framework::AppBuilder builder;
  for (auto& s : services) builder.service(std::move(s));
  config::ConfigBundle bundle;
  bundle.config = config::build_shell_config();
  bundle.permissions = &config::builtin_permission_table();
  auto app = builder.build(
      std::move(bundle), [&](const config::ConfigBundle&) -> Result<std::unique_ptr<framework::Backend>> {
        return std::unique_ptr<framework::Backend>(std::make_unique<FakeBackend>(desktop));
      });
  return app ? std::move(*app) : nullptr;
}

}  // namespace ferroway::testing
