// The backend's local asset scheme in the real engine: an https page fetches from it (so it must be
// secure and CORS-enabled), the answer is built on a worker thread and reaches the page intact.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/app.h"
#include "framework/platform.h"
#include "harness.h"

namespace ferroway::testing {
namespace {

TEST(LocalScheme, AnswersFetchesFromAnHttpsPageFromAWorker) {
  StandIn server;
  TempDir data;
  setenv("XDG_DATA_HOME", data.path.c_str(), 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);

  framework::PlatformOptions options;
  options.identifier = "com.balvek.ferroway.test";
  options.trusted_certificate_path = certificate().string();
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

}  // namespace
}  // namespace ferroway::testing
