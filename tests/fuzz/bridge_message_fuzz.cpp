// Feeds arbitrary bytes to the page bridge as one page message: the decoder first, then, for inputs
// that decode, the whole dispatch with every command admitted, so the argument readers of the core
// services see hostile arguments too. Nothing may crash, hang or answer twice.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "framework/bridge/bridge.h"
#include "framework/bridge/core/core_services.h"
#include "framework/bridge/page_call.h"

using namespace ferroway::framework;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  auto call = bridge::decode_page_call(body);
  if (!call) return 0;

  std::deque<std::function<void()>> queue;
  bridge::BridgeSetup setup;
  setup.acl = [](std::string_view, const bridge::Caller&) -> ferroway::Result<CommandScope> {
    return CommandScope{};
  };
  setup.spawn = [&queue](std::function<void()> task) { queue.push_back(std::move(task)); };
  setup.post_main = [&queue](std::function<void()> work) { queue.push_back(std::move(work)); };
  bridge::Bridge bridge(std::move(setup));
  bridge::add_core_services(bridge, {"Ferroway", "0.1.0", "com.balvek.ferroway", "0.1.0", "msi"});

  int replies = 0;
  bridge.handle(PageMessage{"main", "main", "fwlocal://localhost/", body, 1},
                [&replies](bool, const std::string&) { ++replies; });
  while (!queue.empty()) {
    auto next = std::move(queue.front());
    queue.pop_front();
    next();
  }
  if (replies != 1) std::abort();
  return 0;
}
