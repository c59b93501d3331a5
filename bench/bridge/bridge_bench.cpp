// Page call round trips, beside the engine's own floor. Three hosts run in one process: the shell (its
// backend, bridge and core services; a page of the local asset origin calls "plugin:app|version",
// granted, which does nothing but answer) and two bare web views with no shell code at all, whose
// pages await webkit.messageHandlers.echo.postMessage(i), answered at once by a reply handler. The
// floor's web process is sandboxed as the shell's is, so the ratios measure what the shell's code adds
// to the engine it must run; the other bare view keeps the engine's defaults (no sandbox), to show
// what the sandbox itself costs. Each host's page makes its calls in a row, each as soon as the
// previous one settled; the hosts take turns in batches, so all see the same machine load.
//
// All are measured the same way. The page's clock ticks in whole milliseconds, so the page's total
// gives the mean per call, and single trips are timed in the UI process: the time between the
// arrival of one call and the next is one full trip (reply to the page, promise settled, next call
// sent). Counters are microseconds per call (mean, p50, p99) for each host and the shell's ratios to
// the floor (ratio_*) and to the unsandboxed view (ratio_unsandboxed_*). The native side of a call (decode,
// permission check, worker hop and reply) is also measured on its own without the engine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numeric>
#include <thread>
#include <vector>

#include "config/permissions/permission_table.h"
#include "framework/bridge/acl.h"
#include "framework/bridge/bridge.h"
#include "framework/bridge/core/core_services.h"
#include "framework/task_pool.h"
#include "platform/gtk/bridge/page_bridge.h"
#include "platform/gtk/gtk_backend.h"

namespace {

using namespace ferroway;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kPage = "<!doctype html><html><body>bench</body></html>";
constexpr int kWidth = 1280;
constexpr int kHeight = 832;

bool spin_until(const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (Clock::now() > end) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

// Runs an async function body in the page's own world and waits for its JSON result.
json run_in_page(WebKitWebView* view, const std::string& body) {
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

// Where a host's calls arrive in the UI process.
struct Arrivals {
  bool recording = false;
  std::vector<Clock::time_point> times;
  void note() {
    if (recording) times.push_back(Clock::now());
  }
};

// The shell: its GTK backend, the bridge with the built-in permission table and the core services.
struct ShellHost {
  framework::TaskPool pool{2};
  std::unique_ptr<platform::gtk::GtkBackend> backend;
  std::unique_ptr<framework::bridge::Bridge> bridge;
  WebKitWebView* view = nullptr;
  Arrivals arrivals;

  bool start() {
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
      arrivals.note();
      bridge->handle(std::move(message), std::move(reply));
    });
    framework::WindowSettings settings;
    settings.label = "main";
    settings.title = "bench";
    settings.width = kWidth;
    settings.height = kHeight;
    settings.url = "fwlocal://localhost/index.html";
    if (!backend->create_window(settings).ok()) return false;
    view = backend->window_state("main")->view;
    return spin_until([this] { return !webkit_web_view_is_loading(view); });
  }
};

// A bare web view in a window of the same size whose handler answers every message with the value it
// carried, at once.
struct BareHost {
  bool sandboxed = false;
  WebKitWebView* view = nullptr;
  Arrivals arrivals;

  static gboolean on_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                          gpointer data) {
    static_cast<BareHost*>(data)->arrivals.note();
    webkit_script_message_reply_return_value(reply, value);
    return TRUE;
  }

  bool start() {
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_sandbox_enabled(context, sandboxed);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
    view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_html(view, kPage, "http://localhost/");
    return spin_until([this] { return !webkit_web_view_is_loading(view); });
  }
};

BareHost sandboxed_bare_host() {
  BareHost host;
  host.sandboxed = true;
  return host;
}

struct Hosts {
  ShellHost shell;
  BareHost floor = sandboxed_bare_host();
  BareHost unsandboxed;
};

Hosts& hosts() {
  static Hosts* made = [] {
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
    auto* h = new Hosts();
    if (!h->shell.start() || !h->floor.start() || !h->unsandboxed.start()) {
      fprintf(stderr, "cannot start the web engine (no display?)\n");
      std::exit(1);
    }
    return h;
  }();
  return *made;
}

// A page loop of calls + 1 calls, returning the page's total in milliseconds; `call` is an expression
// awaiting one call of number i, `expected` what it must answer.
std::string call_loop(int calls, const std::string& setup, const std::string& call,
                      const std::string& expected) {
  return setup + "const start = performance.now();\nfor (let i = 0; i <= " + std::to_string(calls) +
         "; i++) {\n  const answer = await " + call + ";\n  if (answer !== " + expected +
         ") throw new Error('unexpected answer ' + answer);\n}\nreturn {total: performance.now() - start};";
}

// One host's calls over all its batches.
struct Sample {
  std::vector<double> trips_us;
  double page_total_ms = 0;
  int calls = 0;
  bool complete = true;

  double at(double p) const {
    return trips_us[std::min(trips_us.size() - 1, static_cast<std::size_t>(p * trips_us.size()))];
  }
  double mean_us() const { return page_total_ms * 1000 / calls; }
};

void run_batch(WebKitWebView* view, Arrivals& arrivals, const std::string& loop, int calls, Sample& sample) {
  arrivals.times.clear();
  arrivals.recording = true;
  const json result = run_in_page(view, loop);
  arrivals.recording = false;
  if (arrivals.times.size() != static_cast<std::size_t>(calls) + 1 || !result.contains("total")) {
    sample.complete = false;
    return;
  }
  for (std::size_t i = 1; i < arrivals.times.size(); ++i) {
    sample.trips_us.push_back(
        std::chrono::duration<double, std::micro>(arrivals.times[i] - arrivals.times[i - 1]).count());
  }
  sample.page_total_ms += result["total"].get<double>();
  sample.calls += calls + 1;
}

// One host's page loop, and what it measured.
struct Contender {
  WebKitWebView* view;
  Arrivals* arrivals;
  std::string setup;
  std::string call;
  std::string expected;
  Sample sample;
};

void BM_PageRoundTrip(benchmark::State& state) {
  Hosts& h = hosts();
  constexpr int kRounds = 60;
  constexpr int kCalls = 100;
  constexpr int kWarmUp = 200;
  const std::string echo = "const echo = window.webkit.messageHandlers.echo;\n";
  std::vector<Contender> hosts{
      {h.floor.view, &h.floor.arrivals, echo, "echo.postMessage(i)", "i", {}},
      {h.shell.view,
       &h.shell.arrivals,
       "const bridge = window.__FERROWAY_BRIDGE__;\n",
       "bridge.invoke('plugin:app|version')",
       "'0.1.0'",
       {}},
      {h.unsandboxed.view, &h.unsandboxed.arrivals, echo, "echo.postMessage(i)", "i", {}},
  };
  for (auto _ : state) {
    for (auto& host : hosts) {
      Sample warm;
      run_batch(host.view, *host.arrivals, call_loop(kWarmUp, host.setup, host.call, host.expected), kWarmUp,
                warm);
    }
    // Each round takes the next order of the hosts, so none always runs right after the same other.
    std::vector<std::size_t> order(hosts.size());
    std::iota(order.begin(), order.end(), 0);
    for (int round = 0; round < kRounds; ++round) {
      for (const std::size_t i : order) {
        auto& host = hosts[i];
        run_batch(host.view, *host.arrivals, call_loop(kCalls, host.setup, host.call, host.expected), kCalls,
                  host.sample);
      }
      std::next_permutation(order.begin(), order.end());
    }
  }
  for (auto& host : hosts) {
    if (!host.sample.complete || host.sample.trips_us.empty()) {
      state.SkipWithError("a page did not make every call");
      return;
    }
    std::sort(host.sample.trips_us.begin(), host.sample.trips_us.end());
  }
  const Sample& floor = hosts[0].sample;
  const Sample& shell = hosts[1].sample;
  const Sample& unsandboxed = hosts[2].sample;
  const auto report = [&](const std::string& name, const Sample& sample) {
    state.counters[name + "_mean_us"] = sample.mean_us();
    state.counters[name + "_p50_us"] = sample.at(0.50);
    state.counters[name + "_p99_us"] = sample.at(0.99);
  };
  report("floor", floor);
  report("shell", shell);
  report("unsandboxed", unsandboxed);
  const auto ratios = [&](const std::string& name, const Sample& base) {
    state.counters[name + "_mean"] = shell.mean_us() / base.mean_us();
    state.counters[name + "_p50"] = shell.at(0.50) / base.at(0.50);
    state.counters[name + "_p99"] = shell.at(0.99) / base.at(0.99);
  };
  ratios("ratio", floor);
  ratios("ratio_unsandboxed", unsandboxed);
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
