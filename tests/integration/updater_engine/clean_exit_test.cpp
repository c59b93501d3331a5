// An install ends the shell through the same clean exit as closing its window: what the page stored
// just before is there on the next run. Each run is a child process of the test (the same binary
// running only the child's test), with the real engine, the real bridge, the real updater service
// and its download from a loopback server; only the installer's start is a stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/base64.h"
#include "config/shell_config.h"
#include "framework/app.h"
#include "framework/bridge/bridge.h"
#include "framework/platform.h"
#include "integration/os/desktop_os.h"
#include "integration/os/process_runner.h"
#include "integration/os/shell_open.h"
#include "integration/shell/app_bridge.h"
#include "integration/updater/update_server.h"
#include "integration/updater/updater_service.h"
#include "platform/gtk/desktop/process_exit.h"

namespace ferroway::testing {
namespace {

// Writes what the installer's open action was given, and accepts it.
struct StandInOpen final : integration::ShellOpen {
  explicit StandInOpen(fs::path record) : record_(std::move(record)) {}
  Result<void> open(const std::string& target) override {
    std::ofstream(record_) << target;
    return {};
  }
  Result<void> open_with(const std::string& program, const std::string& parameters) override {
    std::ofstream(record_) << program << " " << parameters;
    return {};
  }
  fs::path record_;
};

// Installs of a Debian package succeed without running anything.
struct StandInRunner final : integration::ProcessRunner {
  Result<int> run(const std::vector<std::string>&) override { return 0; }
  Result<int> run_with_input(const std::vector<std::string>&, const std::vector<std::string_view>&) override {
    return 0;
  }
  Result<void> start(const std::vector<std::string>&) override { return {}; }
};

constexpr const char* kInstallPage = R"(<!doctype html><script>
  const bridge = window.__FERROWAY_BRIDGE__;
  localStorage.setItem('kept', 'stored-before-install');
  bridge.invoke('plugin:updater|check', {})
    .then(offer => bridge.invoke('plugin:updater|download_and_install',
                                 {rid: offer.rid, onEvent: new bridge.Channel()}))
    .catch(e => bridge.invoke('plugin:probe|report', {value: 'failed: ' + e}));
</script>)";
constexpr const char* kReadPage = R"(<!doctype html><script>
  window.__FERROWAY_BRIDGE__.invoke('plugin:probe|report', {value: localStorage.getItem('kept')});
</script>)";

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One run of the shell's pieces, as the parent test asks: the page's name and the updater's settings
// come from the environment; what happened is written into the output folder. On its own it does nothing.
TEST(UpdaterCleanExitChild, Run) {
  const std::string page = env("UPDATER_RUN_PAGE");
  const fs::path out = env("UPDATER_RUN_OUT");
  if (page.empty()) GTEST_SKIP() << "a child run of UpdaterCleanExit";
  auto config = config::build_shell_config();
  config.plugins["updater"] = json::parse(env("UPDATER_RUN_SETTINGS"));
  integration::DesktopOs os;
  os.shell_open = std::make_shared<StandInOpen>(out / "opened");
  os.process_runner = std::make_shared<StandInRunner>();
  os.process_exit = platform::gtk::make_process_exit();
  framework::Service probe;
  probe.name = "probe";
  probe.commands["report"] = [out](const json& args, framework::CommandContext& context) {
    std::ofstream(out / "report") << args.value("value", json()).dump();
    (void)context.app->exit(0);
    return framework::CommandResult(json());
  };

  framework::AppBuilder builder;
  builder.service(integration::make_updater_service(config, os)).service(probe);
  builder.setup([&](framework::App& app) -> Result<void> {
    app.backend().register_local_scheme("fwlocal", [&](const framework::SchemeRequest&) {
      framework::SchemeResponse response;
      response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
      response.body = page == "install" ? kInstallPage : kReadPage;
      return response;
    });
    framework::WindowSettings window;
    window.label = "main";
    window.url = "fwlocal://localhost/" + page + ".html";
    if (auto created = app.create_window(window); !created) return created.error();
    return {};
  });
  config::ConfigBundle bundle;
  bundle.config = config;
  framework::PlatformOptions options;
  options.identifier = "com.balvek.ferroway.test";
  auto app = builder.build(std::move(bundle), [&](const config::ConfigBundle&) {
    return framework::create_platform_backend(options);
  });
  ASSERT_TRUE(app) << app.error().message;
  framework::App& running = **app;
  // The bridge as the shell wires it, admitting every call of the local page.
  const auto bridge = attach_bridge(
      running,
      [](std::string_view, const framework::bridge::Caller&) -> Result<framework::CommandScope> {
        return framework::CommandScope{};
      },
      [&running](std::string_view name) { return running.find_service(name); });

  const auto ended = running.run();
  ASSERT_TRUE(ended) << ended.error().message;
  // Reached only through the loop's end: the clean exit.
  std::ofstream(out / (page + ".ended")) << *ended;
}

TEST(UpdaterCleanExit, WhatThePageStoredBeforeAnInstallIsThereOnTheNextRun) {
  clear_proxy_environment();
  TempDir work;
  const fs::path keys = work.path / "keys", out = work.path / "out", tmp = work.path / "tmp";
  for (const auto& dir : {keys, out, tmp}) fs::create_directories(dir);
  // A Windows Installer package's leading bytes, signed with a key made for the test.
  const std::string package = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(5000, 'm');
  std::ofstream(keys / "p.msi", std::ios::binary) << package;
  const std::string made = "minisign -G -W -f -p '" + (keys / "key.pub").string() + "' -s '" +
                           (keys / "key.sec").string() + "' >/dev/null 2>&1 && minisign -S -s '" +
                           (keys / "key.sec").string() + "' -m '" + (keys / "p.msi").string() +
                           "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(made.c_str()), 0);
  UpdateServer server;
  server.put("p.msi", package);
  server.put("manifest.json", json{{"version", "0.2.0"},
                                   {"url", server.url("/file/p.msi")},
                                   {"signature", base64::encode(read_file(keys / "p.msi.minisig"))}}
                                  .dump());
  const json settings = {{"endpoints", {server.url("/m/manifest.json")}},
                         {"pubkey", base64::encode(read_file(keys / "key.pub"))},
                         {"dangerousInsecureTransportProtocol", true}};

  const auto run = [&](const std::string& page) {
    Child child(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=UpdaterCleanExitChild.*"},
        {{"UPDATER_RUN_PAGE", page},
         {"UPDATER_RUN_OUT", out.string()},
         {"UPDATER_RUN_SETTINGS", settings.dump()},
         {"XDG_DATA_HOME", (work.path / "data").string()},
         {"TMPDIR", tmp.string()},
         {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}},
        work.path / (page + ".out"), work.path / (page + ".err"));
    return child.wait_exit(120s);
  };

  EXPECT_EQ(run("install"), 0) << read_file(work.path / "install.out");
  EXPECT_FALSE(fs::exists(out / "report")) << read_file(out / "report");
  EXPECT_NE(read_file(out / "opened").find("Ferroway-0.2.0-installer.msi"), std::string::npos);
  EXPECT_EQ(read_file(out / "install.ended"), "0") << "the install ended the process without the clean exit";

  EXPECT_EQ(run("read"), 0) << read_file(work.path / "read.out");
  EXPECT_EQ(read_file(out / "report"), "\"stored-before-install\"");
}

}  // namespace
}  // namespace ferroway::testing
