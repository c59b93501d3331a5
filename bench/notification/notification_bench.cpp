// "notify" from a page of the local asset origin, 1,000 calls one after another, each timed from the
// call's arrival at the bridge to its answer back on the (simulated) main thread: the permission
// check, the worker hop, the options check and the hand-over to the Linux toaster. The notification
// server on the bench's own session bus answers every Notify 100 ms late, so an answer that waited on
// it would take at least that long. Percentiles are counters in microseconds; "delivered" counts the
// Notify calls the server had received when the timing ended.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

#include "config/permissions/permission_table.h"
#include "config/shell_config.h"
#include "framework/bridge/acl.h"
#include "framework/bridge/bridge.h"
#include "framework/task_pool.h"
#include "integration/notification/desktop_peer.h"
#include "integration/notification/notification_service.h"
#include "platform/gtk/desktop/dbus_toaster.h"

namespace {

using namespace ferroway;
using Clock = std::chrono::steady_clock;

void BM_NotifyAnswerWithSlowServer(benchmark::State& state) {
  testing::PrivateBus bus;
  testing::DesktopPeer peer({"--delay-ms", "100"});
  if (!bus.ok() || !peer.ok()) {
    state.SkipWithError("cannot start the session bus or the fake notification server");
    return;
  }
  integration::DesktopOs os;
  os.toaster = std::make_shared<platform::gtk::DbusToaster>();
  framework::Service service = integration::make_notification_service(config::build_shell_config(), os);

  framework::TaskPool pool(2);
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<std::function<void()>> main_queue;
  framework::bridge::BridgeSetup setup;
  setup.acl = framework::bridge::permission_table_check(config::builtin_permission_table());
  setup.services = [&](std::string_view name) { return name == service.name ? &service : nullptr; };
  setup.spawn = [&](std::function<void()> task) { pool.spawn(std::move(task)); };
  setup.post_main = [&](std::function<void()> work) {
    std::lock_guard lock(mutex);
    main_queue.push_back(std::move(work));
    posted.notify_one();
  };
  framework::bridge::Bridge bridge(std::move(setup));

  constexpr int kCalls = 1000;
  std::vector<double> micros;
  int failures = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      const std::string body =
          R"({"id":1,"cmd":"plugin:notification|notify","args":{"options":{"title":"Bench )" +
          std::to_string(i) + R"(","body":"b"}}})";
      bool ok = false;
      const auto start = Clock::now();
      bridge.handle(framework::PageMessage{"main", "main", "fwlocal://localhost/index.html", body, 1},
                    [&](bool answered_ok, const std::string&) { ok = answered_ok; });
      std::function<void()> work;
      {
        std::unique_lock lock(mutex);
        posted.wait(lock, [&] { return !main_queue.empty(); });
        work = std::move(main_queue.front());
        main_queue.pop_front();
      }
      work();
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      if (!ok) ++failures;
    }
  }
  if (failures) {
    state.SkipWithError("some calls were refused");
    return;
  }
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double p) {
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(p * micros.size()))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = micros.back();
  state.counters["delivered"] = static_cast<double>(peer.calls("Notify", 0, std::chrono::seconds(0)).size());
}
BENCHMARK(BM_NotifyAnswerWithSlowServer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
