// The framework's contract with the shell, against a backend with a real queue and loop thread
// semantics: requests from any thread run on the main thread in the order made, the last closed
// window ends the loop, setup errors end it too, services build in registration order.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "framework/app.h"

namespace ferroway::testing {
namespace {

using framework::App;
using framework::AppBuilder;
using framework::Backend;

// A loop that runs posted work in order until asked to exit, like the GTK backend's.
struct LoopBackend : Backend {
  // Guards queue, running, quitting and code, which post and exit may touch from other threads.
  // The windows, navigations and off_main are used without it, so they rely on being touched from
  // one thread at a time.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  bool running = false, quitting = false;
  int code = 0;
  std::thread::id loop_thread;
  std::set<std::string> windows;
  std::function<void(const std::string&)> closed;
  std::vector<std::string> navigations;  // main thread only
  bool off_main = false;

  Result<void> create_window(const framework::WindowSettings& s) override {
    windows.insert(s.label);
    return {};
  }
  bool has_window(const std::string& label) override { return windows.count(label) > 0; }
  Result<void> navigate(const std::string& label, const std::string& url) override {
    // Checked before the window lookup, so a call for a missing window counts too. The |= keeps
    // the flag set once one call has come from the wrong thread.
    off_main |= std::this_thread::get_id() != loop_thread;
    if (!windows.count(label)) return Error{"gone"};
    navigations.push_back(url);
    return {};
  }
  Result<void> show(const std::string&) override { return {}; }
  Result<void> unminimize(const std::string&) override { return {}; }
  Result<void> focus(const std::string&) override { return {}; }
  Result<void> evaluate_script(const std::string&, const std::string&) override { return {}; }
  std::string current_url(const std::string&) override { return {}; }
  Result<void> create_tray(const framework::TraySettings&) override { return {}; }
  void register_local_scheme(const std::string&, framework::SchemeHandler) override {}
  void set_page_message_handler(std::function<void(framework::PageMessage, framework::PageReply)>) override {}
  void set_window_closed_handler(std::function<void(const std::string&)> handler) override {
    closed = handler;
  }

  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(work));
    wake.notify_one();
  }
  int run(std::function<void()> on_ready) override {
    loop_thread = std::this_thread::get_id();
    {
      // running is set before on_ready is queued, so an exit called from on_ready is accepted
      // rather than answered with false.
      std::lock_guard lock(mutex);
      running = true;
    }
    post(std::move(on_ready));
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex);
        // The predicate is tested before sleeping, so work posted before run, whose notify nobody
        // heard, is still found.
        wake.wait(lock, [&] { return quitting || !queue.empty(); });
        // Quitting wins over queued work: whatever is still in the queue is never run. Leaving the
        // block also releases the lock, which is taken again after the loop.
        if (quitting) break;
        // Taken out under the lock but run after it is released, because work may itself call post
        // or exit, and std::mutex must not be locked twice by one thread.
        work = std::move(queue.front());
        queue.pop_front();
      }
      work();
    }
    std::lock_guard lock(mutex);
    running = false;
    return code;
  }
  bool exit(int c) override {
    std::lock_guard lock(mutex);
    if (!running) return false;
    // The first accepted exit decides the code: exit(7) followed by exit(0) still ends with 7.
    // Before run has started, or after it has returned, nothing is recorded and the answer is
    // false.
    if (!quitting) code = c;
    quitting = true;
    wake.notify_one();
    return true;
  }
  void close(const std::string& label) {
    // Erased before the handler is told, so has_window already answers false for this label inside
    // the handler. A handler must have been set, since calling an empty std::function throws.
    windows.erase(label);
    closed(label);
  }
};

framework::WindowSettings window(std::string label) {
  framework::WindowSettings settings;
  settings.label = std::move(label);
  return settings;
}

struct Built {
  // Not owned: taken just before the unique_ptr is handed over, so it is usable only while the new
  // owner keeps the backend alive.
  LoopBackend* backend = nullptr;
  std::unique_ptr<App> app;
};

Built build(AppBuilder& builder) {
  Built built;
  auto app = builder.build(config::ConfigBundle{}, [&](const config::ConfigBundle&) {
    auto backend = std::make_unique<LoopBackend>();
    built.backend = backend.get();
    return Result<std::unique_ptr<Backend>>(std::unique_ptr<Backend>(std::move(backend)));
  });
  // EXPECT rather than ASSERT, because ASSERT macros return without a value and this function
  // returns one. After a failed build, app stays null.
  EXPECT_TRUE(app);
  if (app) built.app = std::move(*app);
  return built;
}

TEST(Framework, RequestsFromAnyThreadRunOnTheMainThreadInTheOrderMade) {
  static constexpr int kThreads = 3, kEach = 200;
  AppBuilder builder;
  builder.workers(kThreads).setup([&](App& app) -> Result<void> {
    if (auto w = app.create_window(window("main")); !w) return w.error();
    // Shared by value with the tasks, since setup can return while they are still counting.
    auto done = std::make_shared<std::atomic<int>>(0);
    for (int t = 0; t < kThreads; ++t) {
      app.spawn([&app, t, done] {
        const auto window = app.get_window("main");
        for (int i = 0; i < kEach; ++i) window->navigate(std::to_string(t) + ":" + std::to_string(i));
        // The last worker ends the loop behind every request already queued.
        if (++*done == kThreads) app.on_main_thread([&app] { app.exit(7); });
      });
    }
    return {};
  });
  auto built = build(builder);
  const auto ended = built.app->run();
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, 7);
  EXPECT_FALSE(built.backend->off_main);
  ASSERT_EQ(built.backend->navigations.size(), static_cast<size_t>(kThreads * kEach));
  std::map<int, int> next;
  for (const auto& n : built.backend->navigations) {
    // For "2:57", stoi stops at the colon and gives thread 2, and the rest gives request 57. Each
    // thread's numbers must count up from 0, while the threads may interleave freely.
    const int t = std::stoi(n), i = std::stoi(n.substr(n.find(':') + 1));
    EXPECT_EQ(i, next[t]++) << "thread " << t << " out of order";
  }
}

TEST(Framework, ClosingTheLastWindowEndsTheLoopAndLaterRequestsDoNothing) {
  AppBuilder builder;
  LoopBackend* backend = nullptr;
  std::optional<framework::WindowHandle> kept;
  builder.setup([&](App& app) -> Result<void> {
    (void)app.create_window(window("main"));
    (void)app.create_window(window("other"));
    kept = app.get_window("main");
    app.backend().post([&] {
      backend->close("main");
      EXPECT_FALSE(app.get_window("main"));
      kept->navigate("https://after.close/");  // finds no window: dropped
      // Nothing in this test calls exit, so run returns only if the framework ends the loop itself
      // when no window is left.
      backend->close("other");
    });
    return {};
  });
  auto built = build(builder);
  // Must be set before run, because the posted work reads this variable through its reference.
  backend = built.backend;
  const auto ended = built.app->run();
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, 0);
  EXPECT_TRUE(backend->navigations.empty());
}

TEST(Framework, SetupErrorEndsTheLoopAndComesBack) {
  AppBuilder builder;
  builder.setup([](App&) -> Result<void> { return Error{"no tray"}; });
  auto built = build(builder);
  const auto ended = built.app->run();
  // The backend's run yields only an int, so the error has to reach the caller by way of the App.
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message, "no tray");
}

TEST(Framework, ServicesAreBuiltInRegistrationOrderAndTheFirstFailureStopsTheBuild) {
  std::vector<std::string> built_order;
  const auto service = [&](std::string name, bool fails) {
    return [&built_order, name, fails](const config::ShellConfig&) {
      framework::Service s;
      s.name = name;
      s.on_build = [&built_order, name, fails](App&) -> Result<void> {
        // Recorded before the failure check, so a service that refuses is listed as well.
        built_order.push_back(name);
        if (fails) return Error{name + " refused its settings"};
        return {};
      };
      return s;
    };
  };
  {
    AppBuilder builder;
    builder.service(service("opener", false)).service(service("notification", false));
    auto built = build(builder);
    ASSERT_TRUE(built.app);
    EXPECT_EQ(built_order, (std::vector<std::string>{"opener", "notification"}));
    ASSERT_TRUE(built.app->find_service("notification"));
    EXPECT_EQ(built.app->services()[0].name, "opener");
    EXPECT_FALSE(built.app->find_service("updater"));
  }
  // Both halves of the test append to the same list.
  built_order.clear();
  AppBuilder failing;
  failing.service(service("deep-link", false))
      .service(service("updater", true))
      .service(service("late", false));
  // Calls the builder directly, since the build helper expects success.
  auto app = failing.build(config::ConfigBundle{}, [](const config::ConfigBundle&) {
    return Result<std::unique_ptr<Backend>>(std::unique_ptr<Backend>(std::make_unique<LoopBackend>()));
  });
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().message, "updater refused its settings");
  // "late" is missing because the build stopped at "updater".
  EXPECT_EQ(built_order, (std::vector<std::string>{"deep-link", "updater"}));
}

TEST(Framework, ABackendThatCannotStartFailsTheBuild) {
  AppBuilder builder;
  auto app = builder.build(config::ConfigBundle{}, [](const config::ConfigBundle&) {
    return Result<std::unique_ptr<Backend>>(Error{"cannot open the display"});
  });
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().message, "cannot open the display");
}

}  // namespace
}  // namespace ferroway::testing
