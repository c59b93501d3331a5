// Page call round trips: a page of the local asset origin calls "plugin:app|version" (granted, does
// nothing but answer) 1,000 times in a row, each call made as soon as the previous one settled. The
// page's clock ticks in whole milliseconds, so each round trip is timed in the shell instead: the time
// between the arrival of one call and the next is one full trip (reply to the page, promise settled,
// next call sent through both script worlds to the shell). Percentiles are counters in microseconds;
// the page's own total gives the mean as a cross-check. The native side of a call (decode, permission
// check, worker hop and reply) is also measured on its own without the engine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "config/permissions/permission_table.h"
#include "framework/bridge/acl.h"
#include "framework/bridge/bridge.h"
#include "framework/bridge/core/core_services.h"
#include "framework/task_pool.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/page_bridge.h"

namespace {

using namespace ferroway;
using nlohmann::json;

constexpr const char* kPage = "<!doctype html><html><body>bench</body></html>";

bool spin_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

struct Engine {
  framework::TaskPool pool{2};
  std::unique_ptr<platform::gtk::GtkBackend> backend;
  std::unique_ptr<framework::bridge::Bridge> bridge;
  WebKitWebView* view = nullptr;
  bool recording = false;
  std::vector<std::chrono::steady_clock::time_point> arrivals;

  bool start() {
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    char data_home[] = "/tmp/ferroway-bridge-bench-XXXXXX";
    if (mkdtemp(data_home)) {
      setenv("XDG_DATA_HOME", data_home, 1);
      static const std::string remove_at_exit = data_home;
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(remove_at_exit, ignored);
      });
    }
    framework::PlatformOptions options;
    options.identifier = "ferroway-bridge-bench";
    auto created = platform::gtk::GtkBackend::create(options);
    if (!created) return false;
    backend = std::move(*created);
    backend->register_local_scheme("fwlocal", [](const framework::SchemeRequest&) {
      framework::SchemeResponse response;
      response.headers = {{"Content-Type", "text/html"}};
      response.body = kPage;
      return response;
    });
    framework::bridge::BridgeSetup setup;
    setup.acl = framework::bridge::permission_table_check(config::builtin_permission_table());
    setup.spawn = [this](std::function<void()> task) { pool.spawn(std::move(task)); };
    setup.post_main = [this](std::function<void()> work) { backend->post(std::move(work)); };
    setup.host = platform::gtk::make_bridge_host();
    bridge = std::make_unique<framework::bridge::Bridge>(std::move(setup));
    framework::bridge::add_core_services(*bridge,
                                         {"Ferroway", "0.1.0", "com.balvek.ferroway", "0.1.0", "msi"});
    backend->set_page_message_handler([this](framework::PageMessage message, framework::PageReply reply) {
      if (recording) arrivals.push_back(std::chrono::steady_clock::now());
      bridge->handle(std::move(message), std::move(reply));
    });
    framework::WindowSettings settings;
    settings.label = "main";
    settings.title = "bench";
    settings.url = "fwlocal://localhost/index.html";
    if (!backend->create_window(settings).ok()) return false;
    view = backend->window_state("main")->view;
    return spin_until([this] { return !webkit_web_view_is_loading(view); });
  }

  json run(const std::string& body) {
    struct State {
      bool done = false;
      std::string text = "null";
    } state;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        +[](GObject* object, GAsyncResult* result, gpointer data) {
          auto* s = static_cast<State*>(data);
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
          if (value) {
            char* text = jsc_value_to_json(value, 0);
            if (text) s->text = text;
            g_free(text);
            g_object_unref(value);
          }
          s->done = true;
        },
        &state);
    spin_until([&] { return state.done; });
    return json::parse(state.text);
  }
};

Engine& engine() {
  static Engine* e = [] {
    auto* made = new Engine();
    if (!made->start()) {
      fprintf(stderr, "cannot start the web engine (no display?)\n");
      std::exit(1);
    }
    return made;
  }();
  return *e;
}

void BM_PageRoundTrip(benchmark::State& state) {
  Engine& e = engine();
  constexpr int kCalls = 1000;
  json result;
  std::vector<double> trips;
  for (auto _ : state) {
    e.run("for (let i = 0; i < 100; i++) await window.__FERROWAY_BRIDGE__.invoke('plugin:app|version');");
    e.arrivals.clear();
    e.recording = true;
    result = e.run(R"(
        const bridge = window.__FERROWAY_BRIDGE__;
        const start = performance.now();
        for (let i = 0; i <= )" +
                   std::to_string(kCalls) + R"(; i++) {
          const answer = await bridge.invoke('plugin:app|version');
          if (answer !== '0.1.0') throw new Error('unexpected answer ' + answer);
        }
        return {total: performance.now() - start};)");
    e.recording = false;
    for (std::size_t i = 1; i < e.arrivals.size(); ++i) {
      trips.push_back(std::chrono::duration<double, std::micro>(e.arrivals[i] - e.arrivals[i - 1]).count());
    }
  }
  if (trips.size() != kCalls || !result.contains("total")) {
    state.SkipWithError("the page did not make every call");
    return;
  }
  std::sort(trips.begin(), trips.end());
  const auto at = [&](double p) {
    return trips[std::min(trips.size() - 1, static_cast<std::size_t>(p * trips.size()))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p90_us"] = at(0.90);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = trips.back();
  state.counters["page_mean_us"] = result["total"].get<double>() * 1000 / (kCalls + 1);
}
BENCHMARK(BM_PageRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The native side alone: decode, permission check, worker hop, reply on the (simulated) main thread.
void BM_NativeDispatch(benchmark::State& state) {
  framework::TaskPool pool(2);
  std::mutex mutex;
  std::condition_variable replied_cv;
  std::deque<std::function<void()>> main_queue;
  framework::bridge::BridgeSetup setup;
  setup.acl = framework::bridge::permission_table_check(config::builtin_permission_table());
  setup.spawn = [&](std::function<void()> task) { pool.spawn(std::move(task)); };
  setup.post_main = [&](std::function<void()> work) {
    std::lock_guard lock(mutex);
    main_queue.push_back(std::move(work));
    replied_cv.notify_one();
  };
  framework::bridge::Bridge bridge(std::move(setup));
  framework::bridge::add_core_services(bridge, {"Ferroway", "0.1.0", "com.balvek.ferroway", "0.1.0", "msi"});
  const std::string body = R"({"id":1,"cmd":"plugin:app|version","args":{}})";
  for (auto _ : state) {
    bool replied = false;
    bridge.handle(framework::PageMessage{"main", "main", "fwlocal://localhost/index.html", body, 1},
                  [&](bool, const std::string&) { replied = true; });
    std::function<void()> work;
    {
      std::unique_lock lock(mutex);
      replied_cv.wait(lock, [&] { return !main_queue.empty(); });
      work = std::move(main_queue.front());
      main_queue.pop_front();
    }
    work();
    benchmark::DoNotOptimize(replied);
  }
}
BENCHMARK(BM_NativeDispatch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
