#pragma once

// A channel: a callback the page hands to a command, to which the shell sends JSON messages in order
// (progress of a download, shortcut presses). The page names it in its arguments with the text
// "__fw_channel__:" + number; its bridge script numbers the messages and delivers them in order.

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ferroway::framework {

namespace bridge {
class PageLink;
}

class Channel {
 public:
  Channel(std::uint64_t id, std::shared_ptr<bridge::PageLink> page);

  std::uint64_t id() const;
  // Any thread. Messages reach the page in the order of the calls that numbered them.
  void send(const nlohmann::json& message) const;
  // As send, for a message already written as JSON text (it keeps its key order, and costs no
  // JSON work: a download sends one for every chunk it reads).
  void send_text(std::string_view json_text) const;

 private:
  struct State {
    std::uint64_t id = 0;
    std::shared_ptr<bridge::PageLink> page;
    std::atomic<std::uint64_t> next_index{0};
  };
  std::shared_ptr<State> state_;
};

inline constexpr std::string_view kChannelPrefix = "__fw_channel__:";
// Messages longer than this are held for the page to fetch rather than put into a script.
inline constexpr std::size_t kInlineChannelBytes = 64 * 1024;

// The channel number of a page's reference, or nothing when the value is not one.
std::optional<std::uint64_t> parse_channel_reference(const nlohmann::json& value);

}  // namespace ferroway::framework
