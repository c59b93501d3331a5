// The updater service as the shell registers it: refused everywhere under the built-in permission
// table without a byte leaving the program, its settings check at start, and a granted call's wiring.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "config/permissions/permission_table.h"
#include "config/shell_config.h"
#include "framework/bridge/acl.h"
#include "framework/bridge/bridge.h"
#include "integration/os/desktop_os.h"
#include "integration/updater/update_texts.h"
#include "integration/updater/updater_service.h"
#include "unit/bridge/queued_bridge.h"
#include "unit/shortcut/fake_backend.h"

namespace ferroway::integration {
namespace {

using nlohmann::json;

// A loopback listener that tells whether anybody connected.
struct Listener {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  Listener() {
    // Zeroing the address leaves the port at 0, which asks the system for any free port, so tests
    // running at the same time do not collide. getsockname reads the chosen port back in network
    // byte order, hence ntohs.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(fd, 8);
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() { close(fd); }
  bool contacted() const {
    // A connection waiting in the listen queue makes the socket readable, so accept is not needed.
    // The 200 ms give a late connection time to arrive; a test that expects silence waits that
    // long.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 200) > 0;
  }
};

// Replaces the whole "updater" entry, so built-in updater settings that a test does not repeat are
// gone, while the rest of the configuration stays.
config::ShellConfig config_with(const json& updater) {
  auto config = config::build_shell_config();
  config.plugins["updater"] = updater;
  return config;
}

// The bridge over a permission check, with the updater as its only desktop service.
struct BridgeWithUpdater {
  // Without a second argument the built-in permission table decides, as in the shell; tests that
  // need a command to get through pass a check of their own.
  explicit BridgeWithUpdater(framework::Service updater,
                             framework::bridge::AclCheck acl = framework::bridge::permission_table_check(
                                 config::builtin_permission_table()))
      : service(std::move(updater)) {
    framework::bridge::BridgeSetup setup;
    setup.acl = std::move(acl);
    // The lookup captures this and returns a pointer to the service member, so the object has to
    // stay where it was built. The member is declared before queued, so it also outlives the
    // bridge that uses it.
    setup.services = [this](std::string_view name) -> const framework::Service* {
      return name == service.name ? &service : nullptr;
    };
    queued.build(std::move(setup));
  }
  std::pair<bool, json> call(const std::string& command, const std::string& url,
                             const json& args = json::object()) {
    return queued.call(command, url, args);
  }
  framework::Service service;
  ferroway::testing::QueuedBridge queued;
};

TEST(UpdaterService, BuiltInTableRefusesEveryCommandAndNothingIsSent) {
  Listener server;
  // The endpoint is the listener itself, and the settings permit plain http, so a check that got
  // past the permission table could show up there as a connection.
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(server.port) + "/{{target}}";
  BridgeWithUpdater shell(make_updater_service(
      config_with({{"endpoints", {endpoint}}, {"pubkey", "k"}, {"dangerousInsecureTransportProtocol", true}}),
      DesktopOs{}));
  for (const char* url : {"https://app.balvek.com/app", "fwlocal://localhost/index.html"}) {
    for (const char* command : {"plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
                                "plugin:updater|download_and_install"}) {
      const auto [ok, value] = shell.call(command, url, {{"rid", 1}, {"updateRid", 1}, {"bytesRid", 2}});
      EXPECT_FALSE(ok) << command << " from " << url;
      // The text names the full command including its plugin prefix. Getting it, rather than an
      // error about the made-up resource ids, shows that the refusal came before the command
      // looked at them.
      EXPECT_EQ(value, std::string("Command ") + command + " not allowed by ACL");
    }
  }
  // One look after the loops covers all the calls, because a connection that nobody accepts stays
  // in the queue.
  EXPECT_FALSE(server.contacted());
}

TEST(UpdaterService, BuiltInSettingsStart) {
  const auto service = make_updater_service(config::build_shell_config(), DesktopOs{});
  // With acceptable settings no start hook is attached at all; the next test shows that bad
  // settings come back as a hook that fails.
  EXPECT_FALSE(service.on_build);
  EXPECT_TRUE(service.commands.count("check"));
}

TEST(UpdaterService, InsecureEndpointStopsStartUp) {
  // Plain http without the flag that permits it. Making the service still succeeds, and the fault
  // is kept for the hook, so it has to be checked by building an App.
  const auto service =
      make_updater_service(config_with({{"endpoints", {"http://u.example/"}}, {"pubkey", "k"}}), DesktopOs{});
  ASSERT_TRUE(service.on_build);
  // Building the application runs the hook; its error is the start-up's.
  framework::AppBuilder builder;
  builder.service(service);
  config::ConfigBundle bundle;
  bundle.config = config::build_shell_config();
  bundle.permissions = &config::builtin_permission_table();
  const auto desktop = std::make_shared<ferroway::testing::FakeDesktop>();
  const auto started = builder.build(
      std::move(bundle), [&](const config::ConfigBundle&) -> Result<std::unique_ptr<framework::Backend>> {
        return std::unique_ptr<framework::Backend>(std::make_unique<ferroway::testing::FakeBackend>(desktop));
      });
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().message, updater::texts::kInsecureEndpoint);
}

TEST(UpdaterService, AGrantedCheckRunsTheCheck) {
  // With an empty endpoint list a check that really runs ends in a known error without using the
  // network, so kNoEndpoints is the proof that the call reached the command.
  BridgeWithUpdater shell(
      make_updater_service(config_with({{"endpoints", json::array()}, {"pubkey", "k"}}), DesktopOs{}),
      [](std::string_view, const framework::bridge::Caller&) -> Result<framework::CommandScope> {
        // Returning a scope instead of an error grants the call, whatever the command or the
        // caller.
        return framework::CommandScope{};
      });
  const auto [ok, value] = shell.call("plugin:updater|check", "fwlocal://localhost/index.html");
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, updater::texts::kNoEndpoints);
  // The negative timeout is refused while the arguments are read, before the command starts, so
  // its text replaces the missing endpoints.
  const auto bad = shell.call("plugin:updater|check", "fwlocal://localhost/index.html", {{"timeout", -1}});
  EXPECT_EQ(bad.second, "invalid args `timeout` for command `check`: integer -1 out of range");
}

// The bridge's type texts come first; then what the command checks first wins over the page's header
// and proxy texts: the missing endpoints for a check, the unknown handle for a download.
TEST(UpdaterService, ChecksItsOwnStateBeforeTheArgumentsTexts) {
  BridgeWithUpdater shell(
      make_updater_service(config_with({{"endpoints", json::array()}, {"pubkey", "k"}}), DesktopOs{}),
      [](std::string_view, const framework::bridge::Caller&) -> Result<framework::CommandScope> {
        return framework::CommandScope{};
      });
  const std::string page = "fwlocal://localhost/index.html";
  // A line break is not allowed in a header value, nor a colon in a header name, so both would be
  // refused if the command looked at them first.
  const json bad_header = json::array({json::array({"X", "a\nb"})});
  const json bad_name = json::array({json::array({"X:Y", "v"})});
  struct Case {
    std::string command;
    json args;
    std::string expected;
  };
  // The proxy appears twice to show the two stages: "not a url" has the right type and loses to
  // the missing endpoints, while the number 5 fails on its type before the command runs. Handle 9
  // was never handed out, so the download cases stop at the lookup, before their headers matter.
  const std::vector<Case> cases = {
      {"plugin:updater|check", {{"headers", bad_header}}, std::string(updater::texts::kNoEndpoints)},
      {"plugin:updater|check", {{"headers", bad_name}}, std::string(updater::texts::kNoEndpoints)},
      {"plugin:updater|check", {{"proxy", "not a url"}}, std::string(updater::texts::kNoEndpoints)},
      {"plugin:updater|check",
       {{"proxy", 5}},
       "invalid args `proxy` for command `check`: [json.exception.type_error.302] type must be string, but "
       "is "
       "number"},
      {"plugin:updater|download",
       {{"rid", 9}, {"onEvent", "__fw_channel__:7"}, {"headers", bad_header}},
       "The resource id 9 is invalid."},
      {"plugin:updater|download_and_install",
       {{"rid", 9}, {"onEvent", "__fw_channel__:7"}, {"headers", bad_name}},
       "The resource id 9 is invalid."},
  };
  for (const auto& c : cases) {
    // Several cases share a command, so the trace includes the arguments to tell which one failed.
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const auto [ok, value] = shell.call(c.command, page, c.args);
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, c.expected);
  }
}

}  // namespace
}  // namespace ferroway::integration
