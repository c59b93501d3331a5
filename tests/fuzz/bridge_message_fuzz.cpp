// Feeds arbitrary bytes to the page bridge as one page message: the decoder first, then, for inputs
// that decode, the whole dispatch with every command admitted, so the argument readers of the core
// services see hostile arguments too. Nothing may crash, hang or answer twice.
//
// The first byte shapes the page around the message and the rest is the message: a body padded past
// the size limit (refused with the size text, whatever it holds), a table that denies everything (the
// channel fetch included), and a newer document committing before or after the message arrives. The
// byte is not part of the body, so every shape meets well-formed calls too (tests/fuzz/seeds/).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "framework/bridge/bridge.h"
#include "framework/bridge/core/core_services.h"
#include "framework/bridge/page_call.h"
#include "framework/bridge/texts.h"

using namespace ferroway::framework;

namespace {

constexpr std::uint8_t kOversized = 0x0F;  // all four low bits: rare, since each such input costs 16 MiB
constexpr std::uint8_t kDenyAll = 0x10;
constexpr std::uint8_t kCommitBefore = 0x20;
constexpr std::uint8_t kCommitAfter = 0x40;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t shape = data[0];
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool oversized = (shape & kOversized) == kOversized;
  if (oversized) body.resize(bridge::kMaxMessageBytes + 1, ' ');

  auto call = bridge::decode_page_call(body);
  if (oversized && (call || call.error().message != bridge::texts::kMessageTooLarge)) std::abort();
  if (!call && !(shape & kDenyAll)) return 0;

  std::deque<std::function<void()>> queue;
  bridge::BridgeSetup setup;
  const bool deny_all = shape & kDenyAll;
  setup.acl = [deny_all](std::string_view command, const bridge::Caller&) -> ferroway::Result<CommandScope> {
    if (deny_all) return ferroway::Error{bridge::texts::not_allowed_by_acl(command)};
    return CommandScope{};
  };
  setup.denied = [deny_all](std::string_view, const bridge::Caller&) { return deny_all; };
  setup.spawn = [&queue](std::function<void()> task) { queue.push_back(std::move(task)); };
  setup.post_main = [&queue](std::function<void()> work) { queue.push_back(std::move(work)); };
  bridge::Bridge bridge(std::move(setup));
  bridge::add_core_services(bridge, {"Ferroway", "0.1.0", "com.balvek.ferroway", "0.1.0", "msi"});

  if (shape & kCommitBefore) bridge.document_committed({"main", "main", 2});
  int replies = 0;
  bool ok = false;
  bridge.handle(PageMessage{"main", "main", "fwlocal://localhost/", body, 1},
                [&replies, &ok](bool answer_ok, const std::string&) {
                  ++replies;
                  ok = answer_ok;
                });
  if (shape & kCommitAfter) bridge.document_committed({"main", "main", 3});
  while (!queue.empty()) {
    auto next = std::move(queue.front());
    queue.pop_front();
    next();
  }
  if (replies != 1) std::abort();
  // A table that denies everything admits nothing, the bridge's own fetch included.
  if (deny_all && ok) std::abort();
  return 0;
}
