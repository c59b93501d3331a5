// The backend's local asset scheme in the real engine: an https page fetches from it (so it must be
// secure and CORS-enabled), the answer is built on a worker thread and reaches the page intact.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/app.h"
#include "framework/bridge/bridge.h"
#include "framework/platform.h"
#include "harness.h"
#include "integration/shell/app_bridge.h"

namespace ferroway::testing {
namespace {

// The engine of a test: browsing data in `data`, the stand-in's certificate trusted.
framework::PlatformOptions engine_options(const TempDir& data) {
  setenv("XDG_DATA_HOME", data.path.c_str(), 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  framework::PlatformOptions options;
  options.identifier = "com.balvek.ferroway.test";
  options.trusted_certificate_path = certificate().string();
  return options;
}

TEST(LocalScheme, AnswersFetchesFromAnHttpsPageFromAWorker) {
  StandIn server;
  TempDir data;
  const framework::PlatformOptions options = engine_options(data);
  framework::AppBuilder builder;
  std::atomic<bool> on_worker{false};
  std::string asked_url, asked_label, asked_start;
  const std::string start = server.origin() + "/app?fetch=" + "fwlocal://localhost/probe.txt";
  builder.setup([&](framework::App& app) -> Result<void> {
    const auto main_thread = std::this_thread::get_id();
    app.backend().register_local_scheme("fwlocal", [&, main_thread](const framework::SchemeRequest& request) {
      on_worker = std::this_thread::get_id() != main_thread;
      asked_url = request.url;
      asked_label = request.window_label;
      asked_start = request.window_start_url;
      framework::SchemeResponse response;
      response.status = 200;
      response.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                          {"Access-Control-Allow-Origin", server.origin()}};
      response.body = "from the bundle \xc3\xb1";
      return response;
    });
    framework::WindowSettings window;
    window.label = "main";
    window.url = start;
    if (auto created = app.create_window(window); !created) return created.error();
    // End once the page has reported what it fetched.
    app.spawn([&app, &server] {
      server.wait_report([](const json& r) { return r["page"] == "fetch"; });
      app.on_main_thread([&app] { app.exit(0); });
    });
    return {};
  });
  auto app = builder.build(config::ConfigBundle{}, [&](const config::ConfigBundle&) {
    return framework::create_platform_backend(options);
  });
  ASSERT_TRUE(app) << app.error().message;
  const auto ended = (*app)->run();
  ASSERT_TRUE(ended);

  const auto report = server.wait_report([](const json& r) { return r["page"] == "fetch"; }, 1s);
  ASSERT_TRUE(report);
  EXPECT_EQ((*report)["status"], 200) << report->dump();
  EXPECT_EQ((*report)["text"], "from the bundle \xc3\xb1");
  EXPECT_EQ((*report)["type"], "text/plain; charset=utf-8");
  EXPECT_TRUE(on_worker);
  EXPECT_EQ(asked_url, "fwlocal://localhost/probe.txt");
  EXPECT_EQ(asked_label, "main");
  EXPECT_EQ(asked_start, start);
}

// A page of the local origin that calls a command doing nothing when asked to, and reports how long
// the answer took; the report goes out as a simple request, so no preflight is needed.
std::string local_page(const std::string& server) {
  return "<!doctype html><script>\n"
         "function report(body) {\n"
         "  fetch('" +
         server +
         "/report', {method: 'POST', mode: 'no-cors', body: JSON.stringify(body)});\n"
         "}\n"
         "window.__probe = function () {\n"
         "  const start = performance.now();\n"
         "  __FERROWAY_BRIDGE__.invoke('plugin:probe|noop', {}).then(\n"
         "    () => report({page: 'noop', ok: true, ms: performance.now() - start}),\n"
         "    (e) => report({page: 'noop', ok: false, error: String(e)}));\n"
         "};\n"
         "report({page: 'local-ready'});\n"
         "</script>";
}

// A remote page's flood of requests at the local scheme, none of them awaited.
constexpr int kFlood = 20000;
const std::string kFloodScript = "for (let i = 0; i < " + std::to_string(kFlood) +
                                 "; i++) fetch('fwlocal://localhost/flood/' + i).catch(() => {});";

TEST(LocalScheme, AFloodOfRequestsFromOnePageLeavesTheWorkersToTheOtherPages) {
  StandIn server;
  TempDir data;
  const framework::PlatformOptions options = engine_options(data);
  framework::AppBuilder builder;
  std::atomic<int> flooded{0};
  std::thread driver;
  framework::Service probe;
  probe.name = "probe";
  probe.commands["noop"] = [](const nlohmann::json&, framework::CommandContext&) -> framework::CommandResult {
    return nlohmann::json();
  };
  builder.setup([&](framework::App& app) -> Result<void> {
    app.backend().register_local_scheme("fwlocal", [&](const framework::SchemeRequest& request) {
      framework::SchemeResponse response;
      if (request.url == "fwlocal://localhost/page.html") {
        response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        response.body = local_page(server.origin());
        return response;
      }
      // What a compressed asset costs to serve.
      std::this_thread::sleep_for(2ms);
      flooded++;
      response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", server.origin()}};
      response.body = "x";
      return response;
    });
    for (const auto& [label, url] : {std::pair<std::string, std::string>{"flood", server.origin() + "/app"},
                                     {"local", "fwlocal://localhost/page.html"}}) {
      framework::WindowSettings window;
      window.label = label;
      window.url = url;
      if (auto created = app.create_window(window); !created) return created.error();
    }
    // Driven from a thread of its own: the worker pool is what is under test.
    driver = std::thread([&app, &server, &flooded] {
      const auto finish = [&app] { app.on_main_thread([&app] { app.exit(0); }); };
      if (!server.wait_report([](const json& r) { return r["page"] == "app"; }, 60s) ||
          !server.wait_report([](const json& r) { return r["page"] == "local-ready"; }, 60s)) {
        return finish();
      }
      app.on_main_thread([&app] { (void)app.backend().evaluate_script("flood", kFloodScript); });
      // The flood is under way once a few hundred have been served.
      if (!eventually([&] { return flooded >= 300; }, 60s)) return finish();
      app.on_main_thread([&app] { (void)app.backend().evaluate_script("local", "window.__probe();"); });
      server.wait_report([](const json& r) { return r["page"] == "noop"; }, 60s);
      // The loop ends with most of the flood still waiting: those requests are finished unanswered.
      finish();
    });
    return {};
  });
  auto app = builder.build(config::ConfigBundle{}, [&](const config::ConfigBundle&) {
    return framework::create_platform_backend(options);
  });
  ASSERT_TRUE(app) << app.error().message;
  framework::App& running = **app;
  // The bridge as the shell wires it, with a permission check that admits the probe's one command.
  const auto bridge = attach_bridge(
      running,
      [](std::string_view command, const framework::bridge::Caller&) -> Result<framework::CommandScope> {
        if (command == "plugin:probe|noop") return framework::CommandScope{};
        return Error{"refused"};
      },
      [&probe](std::string_view name) { return name == "probe" ? &probe : nullptr; });

  const auto ended = running.run();
  driver.join();
  ASSERT_TRUE(ended);

  const auto noop = server.wait_report([](const json& r) { return r["page"] == "noop"; }, 1s);
  ASSERT_TRUE(noop) << "the local page's command was never answered; served " << flooded.load();
  ASSERT_EQ((*noop)["ok"], true) << noop->dump();
  EXPECT_LT((*noop)["ms"].get<double>(), 1000.0) << "served " << flooded.load() << " of the flood by then";
  EXPECT_LT(flooded.load(), kFlood);
}

TEST(LocalScheme, AFloodIsDroppedOnceItsPageMovesOn) {
  StandIn server;
  TempDir data;
  const framework::PlatformOptions options = engine_options(data);
  framework::AppBuilder builder;
  std::atomic<int> served{0};
  std::atomic<int> served_when_moved{-1};
  std::thread driver;
  builder.setup([&](framework::App& app) -> Result<void> {
    app.backend().register_local_scheme("fwlocal", [&](const framework::SchemeRequest&) {
      std::this_thread::sleep_for(2ms);
      served++;
      framework::SchemeResponse response;
      response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", server.origin()}};
      response.body = "x";
      return response;
    });
    framework::WindowSettings window;
    window.label = "flood";
    window.url = server.origin() + "/app";
    if (auto created = app.create_window(window); !created) return created.error();
    driver = std::thread([&] {
      const auto finish = [&app] { app.on_main_thread([&app] { app.exit(0); }); };
      if (!server.wait_report([](const json& r) { return r["page"] == "app"; }, 60s)) return finish();
      app.on_main_thread([&app] { (void)app.backend().evaluate_script("flood", kFloodScript); });
      if (!eventually([&] { return served >= 300; }, 60s)) return finish();
      app.on_main_thread(
          [&app, &server] { (void)app.backend().navigate("flood", server.origin() + "/app?moved"); });
      if (!server.wait_report(
              [](const json& r) {
                return r["page"] == "app" && r["href"].get<std::string>().ends_with("?moved");
              },
              60s)) {
        return finish();
      }
      served_when_moved = served.load();
      // Long enough for the two workers to serve several hundred more, were the rest still queued.
      std::this_thread::sleep_for(1s);
      finish();
    });
    return {};
  });
  auto app = builder.build(config::ConfigBundle{}, [&](const config::ConfigBundle&) {
    return framework::create_platform_backend(options);
  });
  ASSERT_TRUE(app) << app.error().message;
  const auto ended = (*app)->run();
  driver.join();
  ASSERT_TRUE(ended);

  ASSERT_GE(served_when_moved.load(), 300) << "the page never moved on";
  // At most what was on the workers as the page moved on is still served after it.
  EXPECT_LE(served.load() - served_when_moved.load(), 4) << "served " << served.load() << " in all";
}

}  // namespace
}  // namespace ferroway::testing
