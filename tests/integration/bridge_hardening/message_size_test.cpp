// Oversized calls are refused before they cost the shell their size, and a page flooding the bridge
// with refused calls does not keep the main loop from the tray.
#include <atomic>
#include <fstream>
#include <thread>

#include "framework/bridge/texts.h"
#include "hardening_fixture.h"
#include "integration/shell/desktop_view.h"

namespace ferroway::bridge_engine {
namespace {

const std::string kTooLarge(framework::bridge::texts::kMessageTooLarge);

// This process's peak resident size so far, in kB.
long peak_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

class MessageSize : public Hardening {};

TEST_F(MessageSize, HugeCallsFromARemotePageAreRefusedWithoutReachingTheShell) {
  show_remote();
  ASSERT_EQ(engine.invoke("main", "plugin:window|show"), refused("plugin:window|show"));
  const long before = peak_kb();
  // Two through the page's API, two as raw calls to the transport (as a page bypassing the API).
  const json answers = engine.run("main", R"(
      const big = 'x'.repeat(256 * 1024 * 1024);
      const answers = [];
      for (let i = 0; i < 2; i++) {
        answers.push(await window.__FERROWAY_BRIDGE__.invoke('plugin:window|show', {data: big})
                       .then(v => ({ok: true, v}), v => ({ok: false, v})));
      }
      for (let i = 0; i < 2; i++) {
        const id = 900000 + i;
        answers.push(await new Promise(done => {
          const heard = e => {
            const reply = JSON.parse(e.detail);
            if (reply.id !== id) return;
            document.removeEventListener('ferroway-bridge:reply', heard);
            done({ok: reply.ok, v: reply.value});
          };
          document.addEventListener('ferroway-bridge:reply', heard);
          document.dispatchEvent(new CustomEvent('ferroway-bridge:call',
              {detail: id + ':{"id":' + id + ',"cmd":"plugin:window|show","args":{"d":"' + big + '"}}'}));
          setTimeout(() => done({ok: 'no answer'}), 20000);
        }));
      }
      return answers;)",
                                  nullptr, std::chrono::seconds(120));
  ASSERT_EQ(answers.size(), 4u) << answers;
  for (const auto& answer : answers) EXPECT_EQ(answer, json({{"ok", false}, {"v", kTooLarge}}));
  const long grown_mb = (peak_kb() - before) / 1024;
  EXPECT_LT(grown_mb, 64) << "the shell's peak memory grew by " << grown_mb << " MB";
  // The page goes on calling.
  EXPECT_EQ(engine.invoke("main", "plugin:window|show"), refused("plugin:window|show"));
}

TEST_F(MessageSize, TheShellRefusesAnOversizedMessageItself) {
  show_remote();
  // Posted straight from the bridge's world, as a transport that failed to check would.
  const json answer = engine.run("main", R"(
      const body = JSON.stringify({id: 1, cmd: 'plugin:window|show', args: {d: 'y'.repeat(17 * 1024 * 1024)}});
      return await window.webkit.messageHandlers.ferrowayBridge.postMessage(
          globalThis.__fwBridgeToken + ' ' + body);)",
                                 "ferroway-bridge");
  EXPECT_EQ(answer, "0" + json(kTooLarge).dump());
}

TEST_F(MessageSize, TheTrayAnswersWhileAPageFloodsTheBridge) {
  ferroway::testing::TrayHost host;
  ASSERT_TRUE(host.ok());
  std::atomic<bool> clicked{false};
  std::chrono::steady_clock::time_point handled;
  framework::TraySettings tray;
  tray.items = {{"ping", "Ping"}};
  tray.on_menu_event = [&](const std::string& id) {
    if (id != "ping" || clicked) return;
    handled = std::chrono::steady_clock::now();
    clicked = true;
  };
  ASSERT_TRUE(engine.backend().create_tray(tray).ok());
  show_remote();

  // The tray host's side runs on a thread of its own, as another process would; the test's thread
  // keeps the shell's loop turning.
  std::atomic<bool> found{false};
  std::atomic<bool> flooding{false};
  std::atomic<bool> done{false};
  std::optional<std::string> owner;
  std::string path;
  int ping = -1;
  std::chrono::steady_clock::time_point sent;
  std::thread tray_host([&] {
    ferroway::testing::eventually([&] { return (owner = host.item_owner(getpid())).has_value(); });
    if (owner) {
      path = host.menu_path(*owner).value_or("");
      for (const auto& entry : host.menu(*owner, path)) {
        if (entry.label == "Ping") ping = entry.id;
      }
    }
    found = true;
    ferroway::testing::eventually([&] { return flooding.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the flood is under way
    sent = std::chrono::steady_clock::now();
    if (ping >= 0) host.click(*owner, path, ping);
    done = true;
  });
  ASSERT_TRUE(spin_until([&] { return found.load(); }, std::chrono::seconds(30)));
  ASSERT_GE(ping, 0) << "the tray item was not found on the bus";

  engine.run("main", R"(
      window.flood = Promise.all(Array.from({length: 10000}, () =>
          window.__FERROWAY_BRIDGE__.invoke('plugin:window|show').then(() => 'ok', e => e)));
      return 1;)");
  flooding = true;
  const bool answered = spin_until([&] { return clicked.load(); }, std::chrono::seconds(20));
  spin_until([&] { return done.load(); }, std::chrono::seconds(10));
  tray_host.join();
  ASSERT_TRUE(answered);
  const auto latency = handled - sent;
  EXPECT_LT(latency, std::chrono::seconds(1))
      << std::chrono::duration_cast<std::chrono::milliseconds>(latency).count() << " ms";

  // Every call of the flood was answered, each refused.
  const json outcome = engine.run("main", R"(
      const all = await window.flood;
      return {count: all.length, refused: all.filter(a => a === 'Command plugin:window|show not allowed by ACL').length};)");
  EXPECT_EQ(outcome, json({{"count", 10000}, {"refused", 10000}}));
}

}  // namespace
}  // namespace ferroway::bridge_engine
