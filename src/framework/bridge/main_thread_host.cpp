#include "framework/bridge/main_thread_host.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace ferroway::framework::bridge {
namespace {

// One call handed to the main thread: shared by the waiting caller and the queued work, so either
// may be the last to let go of it.
template <typename T>
struct PendingCall {
  enum class Stage { queued, running, done, withdrawn };
  std::mutex mutex;
  std::condition_variable changed;
  Stage stage = Stage::queued;
  std::optional<T> answer;
};

class MainThreadHost final : public BridgeHost {
 public:
  MainThreadHost(std::shared_ptr<BridgeHost> on_main, MainThreadAccess access)
      : on_main_(std::move(on_main)), access_(std::move(access)) {}

  void send_to_page(const PageAddress& page, std::string message) override {
    // Always queued, so messages leave in the order they were sent from any mix of threads.
    access_.post([host = on_main_, page, message = std::move(message)]() mutable {
      host->send_to_page(page, std::move(message));
    });
  }

  std::vector<std::string> window_labels() override {
    return call<std::vector<std::string>>([](BridgeHost& h) { return h.window_labels(); }, {});
  }
  std::optional<WindowState> window_state(const std::string& label) override {
    return call<std::optional<WindowState>>([label](BridgeHost& h) { return h.window_state(label); },
                                            std::nullopt);
  }
  std::vector<MonitorInfo> monitors() override {
    return call<std::vector<MonitorInfo>>([](BridgeHost& h) { return h.monitors(); }, {});
  }
  std::optional<Point> cursor_position() override {
    return call<std::optional<Point>>([](BridgeHost& h) { return h.cursor_position(); }, std::nullopt);
  }

  Result<void> set_visible(const std::string& label, bool visible) override {
    return command([label, visible](BridgeHost& h) { return h.set_visible(label, visible); });
  }
  Result<void> focus(const std::string& label) override {
    return command([label](BridgeHost& h) { return h.focus(label); });
  }
  Result<void> toggle_maximize(const std::string& label) override {
    return command([label](BridgeHost& h) { return h.toggle_maximize(label); });
  }
  Result<void> toggle_devtools(const std::string& label) override {
    return command([label](BridgeHost& h) { return h.toggle_devtools(label); });
  }
  // Called on the main thread, like the listener it hands on.
  void set_commit_listener(std::function<void(const PageAddress& committed)> listener) override {
    on_main_->set_commit_listener(std::move(listener));
  }

 private:
  Result<void> command(std::function<Result<void>(BridgeHost&)> fn) {
    return call<Result<void>>(std::move(fn), Error{std::string(kEventLoopGone)});
  }

  template <typename T>
  T call(std::function<T(BridgeHost&)> fn, T gave_up) {
    if (std::this_thread::get_id() == access_.main_thread) return fn(*on_main_);
    auto pending = std::make_shared<PendingCall<T>>();
    using Stage = typename PendingCall<T>::Stage;
    // The work holds the host, the call's arguments (inside fn) and the shared state: nothing of
    // this frame.
    access_.post([pending, host = on_main_, fn = std::move(fn)] {
      {
        std::lock_guard lock(pending->mutex);
        if (pending->stage == Stage::withdrawn) return;
        pending->stage = Stage::running;
      }
      T answer = fn(*host);
      std::lock_guard lock(pending->mutex);
      pending->answer = std::move(answer);
      pending->stage = Stage::done;
      pending->changed.notify_all();
    });
    std::unique_lock lock(pending->mutex);
    const bool settled =
        pending->changed.wait_for(lock, access_.patience, [&] { return pending->stage != Stage::queued; });
    if (!settled) {
      pending->stage = Stage::withdrawn;
      return gave_up;
    }
    // Begun in time: what it does is what the caller is told, however long it takes.
    pending->changed.wait(lock, [&] { return pending->stage == Stage::done; });
    return std::move(*pending->answer);
  }

  std::shared_ptr<BridgeHost> on_main_;
  MainThreadAccess access_;
};

}  // namespace

std::shared_ptr<BridgeHost> make_main_thread_host(std::shared_ptr<BridgeHost> on_main,
                                                  MainThreadAccess access) {
  return std::make_shared<MainThreadHost>(std::move(on_main), std::move(access));
}

}  // namespace ferroway::framework::bridge
