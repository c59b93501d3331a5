// Who may read the local asset origin's answers: the window's start origin, named by
// "Access-Control-Allow-Origin" on every answer, the not-found answer included; a page of any other
// origin, even shown in the same window, may not. The engine hides that header from page script, so
// the tests read it the way the engine applies it: a fetch that may read the answer, or an error.
#include <gtest/gtest.h>

#include "config/csp.h"
#include "framework/app.h"
#include "framework/platform.h"
#include "probe.h"
#include "shell/local_assets.h"
#include "unit/assets/fixture_bundle.h"

namespace ferroway::testing {
namespace {

// The probe's fetch reports by URL fetched.
std::map<std::string, json> by_url(const std::vector<json>& reports) {
  std::map<std::string, json> out;
  for (const auto& r : reports) out[r["url"]] = r;
  return out;
}

TEST(LocalAssetsAcrossOrigins, TheStartOriginReadsThemAndAnotherOriginCannot) {
  StandIn start;
  StandIn other;
  ShellProcess shell;
  // An asset found by its key, and a path that names nothing and falls back to the root document.
  const std::string robots = kLocal + "/robots.txt";
  const std::string missing = kLocal + "/no-such-page";
  // The start origin fetches both, then the window goes on to a page of another origin that does
  // the same.
  const std::string elsewhere = with(with(other.origin() + "/probe", "fetch", robots), "fetch", missing);
  shell.start(
      start_then(start, with(with(with("/probe", "fetch", robots), "fetch", missing), "next", elsewhere)),
      start.origin() + "/app?panel=tavon");

  auto read = by_url(wait_reports(start, "probe-fetch", 2));
  ASSERT_EQ(read.size(), 2u) << shell.stderr_text();
  EXPECT_EQ(read[robots]["status"], 200) << read[robots].dump();
  EXPECT_EQ(read[robots]["type"], "text/plain");
  EXPECT_EQ(read[robots]["text"], read_file(kSourceDir / "dist/robots.txt"));
  EXPECT_EQ(read[missing]["status"], 200) << read[missing].dump();
  EXPECT_EQ(read[missing]["type"], "text/html");
  const std::string root = read[missing]["text"].is_string() ? read[missing]["text"].get<std::string>() : "";
  EXPECT_NE(root.find("<title>Ferroway</title>"), std::string::npos) << root;
  EXPECT_EQ(root.find("__FERROWAY_"), std::string::npos) << root;

  auto refused = by_url(wait_reports(other, "probe-fetch", 2));
  ASSERT_EQ(refused.size(), 2u) << shell.stderr_text();
  for (const auto& url : {robots, missing}) {
    EXPECT_TRUE(refused[url].contains("error")) << refused[url].dump();
    EXPECT_FALSE(refused[url].contains("status")) << refused[url].dump();
  }
}

// With the built-in bundle every path falls back to the root document, so the not-found answer is
// reached with a bundle the build step's code makes here, whose root document is damaged; the shell
// serves it in the real engine just as it serves the built-in one.
TEST(LocalAssetsAcrossOrigins, TheNotFoundAnswerIsReadableByTheStartOriginOnly) {
  StandIn start;
  StandIn other;
  TempDir data;
  setenv("XDG_DATA_HOME", data.path.c_str(), 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);

  test_support::FixtureBundle fixture({{"/index.html", "<p>root</p>"}, {"/robots.txt", "User-agent: *\n"}});
  fixture.damage("/index.html");
  config::ConfigBundle bundle;
  bundle.config.security.content_security_policy = config::content_security_policy();
  bundle.assets = &fixture.bundle();

  const std::string robots = kLocal + "/robots.txt";
  const std::string gone = kLocal + "/gone.txt";
  const std::string elsewhere = with(other.origin() + "/probe", "fetch", gone);
  framework::PlatformOptions options;
  options.identifier = "com.balvek.ferroway.test";
  options.trusted_certificate_path = certificate().string();
  framework::AppBuilder builder;
  builder.setup([&](framework::App& app) -> Result<void> {
    framework::WindowSettings window;
    window.label = "main";
    window.url =
        with(with(with(start.origin() + "/probe", "fetch", gone), "fetch", robots), "next", elsewhere);
    if (auto created = app.create_window(window); !created) return created.error();
    // End once both origins have reported.
    app.spawn([&app, &start, &other] {
      wait_reports(start, "probe-fetch", 2);
      wait_reports(other, "probe-fetch", 1);
      app.on_main_thread([&app] { app.exit(0); });
    });
    return {};
  });
  auto app = builder.build(std::move(bundle), [&](const config::ConfigBundle&) {
    return framework::create_platform_backend(options);
  });
  ASSERT_TRUE(app) << app.error().message;
  shell::serve_local_assets(**app);
  ASSERT_TRUE((*app)->run());

  auto read = by_url(wait_reports(start, "probe-fetch", 2, 1s));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[gone]["status"], 500) << read[gone].dump();
  EXPECT_EQ(read[gone]["type"], "text/plain");
  EXPECT_EQ(read[gone]["text"], "asset not found: gone.txt");
  EXPECT_EQ(read[robots]["status"], 200) << read[robots].dump();
  EXPECT_EQ(read[robots]["text"], "User-agent: *\n");

  auto refused = by_url(wait_reports(other, "probe-fetch", 1, 1s));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_TRUE(refused[gone].contains("error")) << refused[gone].dump();
  EXPECT_FALSE(refused[gone].contains("status")) << refused[gone].dump();
}

}  // namespace
}  // namespace ferroway::testing
