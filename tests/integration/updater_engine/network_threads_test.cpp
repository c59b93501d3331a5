// Checks that wait on a silent server leave the shared workers to everything else a page asks for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "config/shell_config.h"
#include "integration/bridge/engine_fixture.h"
#include "integration/os/desktop_os.h"
#include "integration/updater/updater_service.h"

namespace ferroway::bridge_engine {
namespace {

// A loopback server that takes connections and never says a word.
struct SilentServer {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  std::vector<int> accepted;
  SilentServer() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(fd, 8);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~SilentServer() {
    for (int client : accepted) close(client);
    close(fd);
  }
  size_t take_connections() {
    for (int client; (client = accept(fd, nullptr, nullptr)) >= 0;) accepted.push_back(client);
    return accepted.size();
  }
};

TEST(UpdaterThreads, ChecksWaitingOnASilentServerLeaveTheWorkersToTheRest) {
  SilentServer server;
  local_pages()["/index.html"] = "<!doctype html><title>local</title><p>local</p>";
  Engine& engine = Engine::get();
  auto config = config::build_shell_config();
  config.plugins["updater"] = {{"endpoints", {"https://127.0.0.1:" + std::to_string(server.port) + "/"}},
                               {"pubkey", "k"}};
  // The real service under the probe's name, which the fixture admits for local pages, with a no-op
  // command of the shared workers beside it.
  framework::Service service = integration::make_updater_service(config, integration::DesktopOs{});
  service.name = "probe";
  service.commands["noop"] = [](const json&, framework::CommandContext&) -> framework::CommandResult {
    return json("done");
  };
  ASSERT_TRUE(engine.open_main_with_service(std::move(service)));
  engine.load("main", "fwlocal://localhost/index.html");

  // Two checks (as many as there are shared workers), left waiting on the server.
  (void)engine.run("main", R"(
      window.settled = [];
      for (let i = 0; i < 2; i++) {
        window.__FERROWAY_BRIDGE__.invoke('plugin:probe|check', {})
            .then(v => window.settled.push({ok: true, v}), v => window.settled.push({ok: false, v}));
      }
      return true;)");
  ASSERT_TRUE(spin_until([&] { return server.take_connections() >= 2; }, std::chrono::seconds(30)));

  // A command on the shared workers and a local asset are answered while both checks still wait.
  const json answered = engine.run("main", R"(
      const start = performance.now();
      const noop = await window.__FERROWAY_BRIDGE__.invoke('plugin:probe|noop', {})
                       .then(v => ({ok: true, v}), v => ({ok: false, v}));
      const noopMs = performance.now() - start;
      const asset = await fetch('fwlocal://localhost/index.html').then(r => r.status, e => String(e));
      return {noop, noopMs, asset, assetMs: performance.now() - start, settled: window.settled.length};)",
                                   nullptr, std::chrono::seconds(30));
  ASSERT_TRUE(answered.is_object()) << "the command and the asset were not answered while the checks waited";
  EXPECT_EQ(answered["noop"], json({{"ok", true}, {"v", "done"}})) << answered;
  EXPECT_EQ(answered["asset"], 200) << answered;
  EXPECT_EQ(answered["settled"], 0) << answered;

  // The service's end gives up the waiting checks at once rather than after the stall limit.
  engine.extra_services.erase("probe");
  const json ended = engine.run("main", R"(
      while (window.settled.length < 2) await new Promise(done => setTimeout(done, 50));
      return window.settled;)",
                                nullptr, std::chrono::seconds(30));
  const std::string endpoint = "https://127.0.0.1:" + std::to_string(server.port) + "/";
  const json failed = {{"ok", false}, {"v", "error sending request for url (" + endpoint + ")"}};
  EXPECT_EQ(ended, json::array({failed, failed}));
}

}  // namespace
}  // namespace ferroway::bridge_engine
