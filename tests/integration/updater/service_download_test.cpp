// The updater service's download commands through the page bridge, against a loopback server: the
// progress messages on the page's channel, verification with the settings' key (the built-in
// placeholder and a real minisign key pair), the package handle and the install behind fake seams.

#include <gtest/gtest.h>

#include "base/base64.h"
#include "config/shell_config.h"
#include "framework/bridge/bridge.h"
#include "integration/os/process_exit.h"
#include "integration/os/shell_open.h"
#include "integration/updater/update_server.h"
#include "integration/updater/updater_service.h"
#include "unit/bridge/fake_host.h"
#include "unit/bridge/queued_bridge.h"

namespace ferroway::integration {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Runs the updater service's check, download and install commands through a queued bridge while a
// loopback server supplies the manifest and package. Each test fills the server, calls start,
// takes an offer handle from check and passes it to download; a successful download yields a
// second handle, and install needs both. Fakes stand at the two outer ends: opens are recorded,
// and exit throws this type with its code, so the test process survives an install.
struct Exited {
  int code;
};

// Both methods report success without launching anything, so the service carries on as if the
// installer had started.
struct RecordingOpen : ShellOpen {
  Result<void> open(const std::string& target) override {
    opened.push_back(target);
    return {};
  }
  Result<void> open_with(const std::string& program, const std::string& parameters) override {
    opened.push_back(program + " " + parameters);
    return {};
  }
  std::vector<std::string> opened;
};

// Exit must not return to its caller, and throwing honours that while unwinding out of the bridge
// call into the test's catch.
struct ThrowingExit : ProcessExit {
  [[noreturn]] void exit(int code) override { throw Exited{code}; }
};

class ServiceDownload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ferroway::testing::clear_proxy_environment(); }

  void start(const std::string& pubkey) {
    auto config = config::build_shell_config();
    // The server is built without a certificate, so its endpoint is plain http and the insecure
    // transport setting has to be on.
    config.plugins["updater"] = {{"endpoints", {server.url("/m/manifest.json")}},
                                 {"pubkey", pubkey},
                                 {"dangerousInsecureTransportProtocol", true}};
    // The seams go into os before the service is made from it; the test keeps its own pointer to
    // the recorder.
    os.shell_open = open;
    os.process_exit = std::make_shared<ThrowingExit>();
    service = make_updater_service(config, os);
    framework::bridge::BridgeSetup setup;
    // Every command is admitted with an empty scope, so the refusals the tests see come from the
    // service and not from permissions.
    setup.acl = [](std::string_view, const framework::bridge::Caller&) -> Result<framework::CommandScope> {
      return framework::CommandScope{};
    };
    setup.services = [this](std::string_view name) -> const framework::Service* {
      return name == service.name ? &service : nullptr;
    };
    setup.host = host;
    queued.build(std::move(setup));
  }

  std::pair<bool, json> call(const std::string& command, const json& args) {
    return queued.call("plugin:updater|" + command, "fwlocal://localhost/index.html", args);
  }

  // The messages the page's channel 7 received, in order.
  std::vector<json> channel_messages() {
    std::vector<json> out;
    for (const auto& sent : host->take_sent()) {
      const json envelope = json::parse(sent.message);
      // An envelope without a channel number counts as 0 and is skipped; 7 matches the
      // "__fw_channel__:7" argument the tests pass.
      if (envelope.value("ch", 0) == 7) out.push_back(envelope["data"]);
    }
    return out;
  }

  json offer_rid() {
    const auto [ok, summary] = call("check", json::object());
    // ASSERT can't be used in a function that returns a value, so a failed check is reported here
    // and the helper carries on.
    EXPECT_TRUE(ok) << summary;
    return summary["rid"];
  }

  ferroway::testing::UpdateServer server;
  std::shared_ptr<framework::bridge::testing::FakeHost> host =
      std::make_shared<framework::bridge::testing::FakeHost>();
  std::shared_ptr<RecordingOpen> open = std::make_shared<RecordingOpen>();
  DesktopOs os;
  // The bridge's lookup hands out a pointer to this member, so it is declared before queued and
  // destroyed after it.
  framework::Service service;
  ferroway::testing::QueuedBridge queued;
};

TEST_F(ServiceDownload, PlaceholderKeyRejectsAfterTheWholeDownload) {
  server.put("p.bin", std::string(100'000, 'x'));
  server.put("manifest.json",
             json{{"version", "0.2.0"}, {"url", server.url("/file/p.bin")}, {"signature", "c2ln"}}.dump());
  start("<replace-with-pub-key>");
  const json rid = offer_rid();
  const auto [ok, value] = call("download", {{"rid", rid}, {"onEvent", "__fw_channel__:7"}});
  EXPECT_FALSE(ok);
  // The key is what fails to decode: its first character, '<', is code 60 at offset 0.
  EXPECT_EQ(value, "Invalid symbol 60, offset 0.");
  const auto messages = channel_messages();
  // Started, at least one message between, and Finished; this also guards front and back below.
  // Finished arrives although the command fails, so the key is only judged after the transfer.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), json({{"event", "Started"}, {"data", {{"contentLength", 100'000}}}}));
  EXPECT_EQ(messages.back(), json({{"event", "Finished"}}));
  // The offer stays: the page may try again. An unknown handle is refused.
  EXPECT_EQ(call("download", {{"rid", rid}, {"onEvent", "__fw_channel__:7"}}).second,
            "Invalid symbol 60, offset 0.");
  EXPECT_EQ(call("download", {{"rid", 99}, {"onEvent", "__fw_channel__:7"}}).second,
            "The resource id 99 is invalid.");
}

TEST_F(ServiceDownload, SignedPackageIsKeptThenInstalled) {
  ferroway::testing::TempDir keys;
  const fs::path pub = keys.path / "key.pub", sec = keys.path / "key.sec", file = keys.path / "p.msi";
  // A Windows Installer package's leading bytes, then content.
  const std::string package = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(5000, 'm');
  // The temporary stream closes at the end of this statement, so the file is complete before
  // minisign reads it.
  std::ofstream(file, std::ios::binary) << package;
  // -W makes a key without a password, which avoids a prompt, and signing runs only if key
  // generation succeeded. The signature lands beside the package as p.msi.minisig.
  const std::string made = "minisign -G -W -f -p '" + pub.string() + "' -s '" + sec.string() +
                           "' >/dev/null 2>&1 && " + "minisign -S -s '" + sec.string() + "' -m '" +
                           file.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(made.c_str()), 0);
  const std::string signature = base64::encode(ferroway::testing::read_file(keys.path / "p.msi.minisig"));
  server.put("p.msi", package);
  server.put("manifest.json",
             json{{"version", "0.2.0"}, {"url", server.url("/file/p.msi")}, {"signature", signature}}.dump());
  start(base64::encode(ferroway::testing::read_file(pub)));

  const json rid = offer_rid();
  const auto [ok, bytes_rid] = call("download", {{"rid", rid}, {"onEvent", "__fw_channel__:7"}});
  ASSERT_TRUE(ok) << bytes_rid;
  EXPECT_EQ(channel_messages().back(), json({{"event", "Finished"}}));
  // The install ends the program once the installer was handed to the open action.
  try {
    (void)call("install", {{"updateRid", rid}, {"bytesRid", bytes_rid}});
    ADD_FAILURE() << "the install did not end the program";
  } catch (const Exited& exited) {
    EXPECT_EQ(exited.code, 0);
  }
  // Exactly one open, and the entry must be a bare path because it is read as a file next.
  ASSERT_EQ(open->opened.size(), 1u);
  EXPECT_EQ(ferroway::testing::read_file(open->opened[0]), package);
  fs::remove_all(fs::path(open->opened[0]).parent_path());
  // The exception cut the install call short, so whatever it left queued is dropped before the
  // next call.
  queued.queue.clear();
  // A package handle of the wrong kind is refused.
  EXPECT_EQ(call("install", {{"updateRid", rid}, {"bytesRid", rid}}).second,
            "The resource id " + rid.dump() + " is invalid.");
}

}  // namespace
}  // namespace ferroway::integration
