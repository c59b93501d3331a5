#pragma once

// One call as the page's bridge script sends it: {"id": number, "cmd": full command name,
// "args": object}. Anything else is refused before the permission check sees it.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/outside_json.h"
#include "base/result.h"

namespace ferroway::framework::bridge {

struct PageCall {
  std::uint64_t id = 0;
  std::string command;  // "plugin:" + service + "|" + command
  nlohmann::json args = nlohmann::json::object();
};

// Limits that keep a hostile page from costing more than the parse: the body size, the nesting of
// arrays and objects (the JSON reader recurses), and the length of a command name.
inline constexpr std::size_t kMaxMessageBytes = 16u << 20;
inline constexpr std::size_t kMaxNesting = kMaxJsonNesting;
inline constexpr std::size_t kMaxCommandName = 256;

Result<PageCall> decode_page_call(std::string_view body);

struct CommandName {
  std::string service;
  std::string command;
};
// Splits "plugin:window|show" into "window" and "show"; nothing for any other shape.
std::optional<CommandName> split_command_name(std::string_view full);

// True when the page URL has the scheme and host of the local asset origin.
bool is_local_page(std::string_view page_url);

}  // namespace ferroway::framework::bridge
