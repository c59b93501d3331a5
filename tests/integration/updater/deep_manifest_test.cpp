// A manifest that offers a newer release and carries an array nested 200,000 deep (about 400 KB,
// far below the size bound): refused with the reader's text, through the developer tool's check and
// through a page's check command, and the process goes on answering.

#include <gtest/gtest.h>

#include "base/outside_json.h"
#include "config/shell_config.h"
#include "framework/bridge/bridge.h"
#include "integration/updater/update_server.h"
#include "integration/updater/updater_service.h"
#include "unit/bridge/fake_host.h"
#include "unit/bridge/queued_bridge.h"

namespace ferroway::integration {
namespace {

using ferroway::testing::Child;
using ferroway::testing::kDevTool;
using ferroway::testing::read_file;
using ferroway::testing::TempDir;
using ferroway::testing::UpdateServer;
using nlohmann::json;

std::string deep_manifest() {
  constexpr std::size_t kDepth = 200'000;
  return R"({"version":"0.2.0","url":"https://dl.example/p.msi","signature":"c2ln","extra":)" +
         std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
}
constexpr const char* kGoodManifest =
    R"({"version":"0.2.0","url":"https://dl.example/p.msi","signature":"c2ln"})";

class DeepManifest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ferroway::testing::clear_proxy_environment(); }

  json settings() const {
    return {{"endpoints", {server.url("/m/manifest.json")}},
            {"pubkey", "key"},
            {"dangerousInsecureTransportProtocol", true}};
  }

  UpdateServer server;
};

TEST_F(DeepManifest, DeveloperToolCheckPrintsTheReadersText) {
  server.put("manifest.json", deep_manifest());
  TempDir out;
  Child tool({kDevTool.string(), "update-check", settings().dump()}, {}, out.path / "out", out.path / "err");
  // Refused like any other document that is no manifest: the text, status 1, no signal.
  EXPECT_EQ(tool.wait_exit(), 1) << read_file(out.path / "err");
  EXPECT_EQ(read_file(out.path / "out"), std::string(kJsonNestedTooDeeply) + "\n");
}

TEST_F(DeepManifest, PageCheckIsRefusedAndTheNextCheckIsAnswered) {
  auto config = config::build_shell_config();
  config.plugins["updater"] = settings();
  const framework::Service service = make_updater_service(config, DesktopOs{});
  framework::bridge::BridgeSetup setup;
  setup.acl = [](std::string_view, const framework::bridge::Caller&) -> Result<framework::CommandScope> {
    return framework::CommandScope{};
  };
  setup.services = [&](std::string_view name) -> const framework::Service* {
    return name == service.name ? &service : nullptr;
  };
  setup.host = std::make_shared<framework::bridge::testing::FakeHost>();
  ferroway::testing::QueuedBridge queued;
  queued.build(std::move(setup));
  const auto check = [&] { return queued.call("plugin:updater|check", "fwlocal://localhost/index.html"); };

  server.put("manifest.json", deep_manifest());
  EXPECT_EQ(check(), std::make_pair(false, json(kJsonNestedTooDeeply)));

  server.put("manifest.json", kGoodManifest);
  const auto [ok, summary] = check();
  ASSERT_TRUE(ok) << summary;
  EXPECT_EQ(summary["version"], "0.2.0");
  EXPECT_EQ(summary["rawJson"], json::parse(kGoodManifest));
}

}  // namespace
}  // namespace ferroway::integration
