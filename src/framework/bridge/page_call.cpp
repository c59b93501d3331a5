/*
 * Turns the raw text of a page's message into a checked call and splits its command name into
 * service and command. Decoding stops at the first failed check and returns its error, so a
 * PageCall comes back only when all the checks pass.
 */
#include "framework/bridge/page_call.h"

#include "config/permissions/check.h"
#include "framework/bridge/texts.h"

namespace ferroway::framework::bridge {
namespace {

Error bad(std::string_view why) {
  return Error{std::string(texts::kBadMessage) + std::string(why)};
}

}  // namespace

Result<PageCall> decode_page_call(std::string_view body) {
  if (body.size() > kMaxMessageBytes) return Error{std::string(texts::kMessageTooLarge)};
  // Must come before the parse, since nesting is what makes the parser recurse.
  if (!json_nesting_within(body, kMaxNesting)) return bad("nested too deeply");
  nlohmann::json message = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return bad("not JSON");
  if (!message.is_object()) return bad("not an object");

  PageCall call;
  const auto id = message.find("id");
  // Negative and fractional ids are refused here, so the read below cannot wrap or round.
  if (id == message.end() || !id->is_number_unsigned()) return bad("no call id");
  call.id = id->get<std::uint64_t>();

  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return bad("no command name");
  call.command = cmd->get<std::string>();
  if (call.command.empty() || call.command.size() > kMaxCommandName) return bad("bad command name");

  const auto args = message.find("args");
  // Missing or null arguments leave the default empty object, so commands can look up keys without
  // a type check.
  if (args != message.end() && !args->is_null()) {
    if (!args->is_object()) return bad("arguments are not an object");
    call.args = std::move(*args);
  }
  return call;
}

std::optional<CommandName> split_command_name(std::string_view full) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!full.starts_with(kPrefix)) return std::nullopt;
  full.remove_prefix(kPrefix.size());
  const auto bar = full.find('|');
  // Both halves must be non-empty. The first bar splits, so "plugin:a|b|c" gives "a" and "b|c".
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == full.size()) return std::nullopt;
  return CommandName{std::string(full.substr(0, bar)), std::string(full.substr(bar + 1))};
}

bool is_local_page(std::string_view page_url) {
  // The permission check's own rule, so a command and the check never disagree about the caller.
  return config::is_local_page_url(page_url);
}

}  // namespace ferroway::framework::bridge
