// Window commands reach the main thread from workers and wait for it only so long. A command the main
// thread had not taken up by then never runs later (it would act after the caller was told it failed,
// on state the caller no longer holds); one it had begun is waited for and reported as done.
#include "framework/bridge/main_thread_host.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "framework/bridge/core/core_services.h"
#include "unit/bridge/fake_host.h"

namespace ferroway::framework::bridge::testing {
namespace {

using namespace std::chrono_literals;

// A main loop on a thread of its own, which the test can hold still.
class HeldLoop {
 public:
  HeldLoop() : thread_([this] { run(); }) {}
  ~HeldLoop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      held_ = false;
    }
    changed_.notify_all();
    thread_.join();
  }

  void post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    changed_.notify_all();
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Returns once everything posted before has run.
  void settle() {
    std::promise<void> done;
    post([&done] { done.set_value(); });
    done.get_future().wait();
  }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || (!held_ && !queue_.empty()); });
      if (stopping_ && queue_.empty()) return;
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool held_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is in place
};

// A label long enough to live on the heap, so work that kept a reference to the caller's copy would
// read freed memory (which the sanitizer build reports).
const std::string kLabel = "a-window-whose-label-is-long-enough-for-the-heap";

// Records the thread each command runs on; set_visible can be made to wait at a gate.
class RecordingHost : public FakeHost {
 public:
  Result<void> set_visible(const std::string& label, bool visible) override {
    std::unique_lock lock(gate_mutex);
    calls.push_back(std::this_thread::get_id());
    entered.notify_all();
    gate_changed.wait(lock, [&] { return gate_open; });
    return FakeHost::set_visible(label, visible);
  }
  void open_gate() {
    std::lock_guard lock(gate_mutex);
    gate_open = true;
    gate_changed.notify_all();
  }
  bool wait_entered() {
    std::unique_lock lock(gate_mutex);
    return entered.wait_for(lock, 30s, [&] { return !calls.empty(); });
  }

  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  std::condition_variable entered;
  bool gate_open = true;
  std::vector<std::thread::id> calls;
};

class MainThreadHostTest : public ::testing::Test {
 protected:
  MainThreadHostTest() {
    WindowState state;
    state.label = kLabel;
    state.visible = true;
    inner->windows[kLabel] = state;
  }

  void wait_at_most(std::chrono::milliseconds patience) {
    host = make_main_thread_host(
        inner, {[this](std::function<void()> w) { loop.post(std::move(w)); }, loop.id(), patience});
  }

  // Runs a window-service command the way the bridge does: on a worker, for the caller's window.
  CommandResult run_on_worker(const Service& window, const std::string& command) {
    CommandResult result = nlohmann::json();
    std::thread worker([&] {
      CommandContext context;
      context.window_label = kLabel;
      result = window.commands.at(command)(nlohmann::json::object(), context);
    });
    worker.join();  // the worker's frame and every copy of its arguments are gone from here on
    return result;
  }

  std::shared_ptr<RecordingHost> inner = std::make_shared<RecordingHost>();
  HeldLoop loop;
  std::shared_ptr<BridgeHost> host;
};

TEST_F(MainThreadHostTest, CommandsTheHeldLoopNeverTookUpFailAndNeverRunLater) {
  wait_at_most(100ms);
  const Service window = make_window_service(host);
  loop.hold();
  const auto hide = run_on_worker(window, "hide");
  ASSERT_FALSE(hide.ok());

  // The host's own command, asked directly: the text says why.
  Result<void> direct;
  std::thread([&] { direct = host->set_visible(kLabel, false); }).join();
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.error().message, kEventLoopGone);
  std::optional<WindowState> state = WindowState{};
  std::thread([&] { state = host->window_state(kLabel); }).join();
  EXPECT_FALSE(state.has_value());

  loop.release();
  loop.settle();
  EXPECT_TRUE(inner->calls.empty()) << "a command that failed ran after all";
  EXPECT_TRUE(inner->windows.at(kLabel).visible);
}

TEST_F(MainThreadHostTest, CommandBegunInTimeIsReportedAsDoneHoweverLongItTakes) {
  wait_at_most(2s);
  inner->gate_open = false;  // the main thread starts hiding and is then slow
  Result<void> hidden = Error{"not answered"};
  std::thread worker([&] { hidden = host->set_visible(kLabel, false); });
  ASSERT_TRUE(inner->wait_entered());
  std::this_thread::sleep_for(2500ms);  // past the patience
  inner->open_gate();
  worker.join();
  EXPECT_TRUE(hidden.ok()) << hidden.error().message;
  EXPECT_FALSE(inner->windows.at(kLabel).visible);
  ASSERT_EQ(inner->calls.size(), 1u);
  EXPECT_EQ(inner->calls[0], loop.id());
}

TEST_F(MainThreadHostTest, CallsFromTheMainThreadRunAtOnceAndWorkerCallsRunThere) {
  wait_at_most(60s);
  std::promise<std::vector<std::string>> labels;
  loop.post([&] { labels.set_value(host->window_labels()); });  // would wait on itself if queued
  EXPECT_EQ(labels.get_future().get(), std::vector<std::string>{kLabel});

  const Service window = make_window_service(host);
  const auto hide = run_on_worker(window, "hide");
  ASSERT_TRUE(hide.ok()) << hide.error().message;
  EXPECT_FALSE(inner->windows.at(kLabel).visible);
  ASSERT_EQ(inner->calls.size(), 1u);
  EXPECT_EQ(inner->calls[0], loop.id());
}

}  // namespace
}  // namespace ferroway::framework::bridge::testing
