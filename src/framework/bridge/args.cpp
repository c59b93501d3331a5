/*
 * Reads a channel reference from a command's arguments and binds the parsed id to the calling
 * page.
 */
#include "framework/bridge/args.h"

namespace ferroway::framework::args {

Result<Channel> channel(const nlohmann::json& args, std::string_view key, std::string_view command,
                        const CommandContext& context) {
  // Arguments that are not an object are treated as lacking the key.
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end()) return Error{bridge::texts::missing_required_key(command, key)};
  const auto id = parse_channel_reference(*it);
  if (!id) {
    return Error{
        bridge::texts::invalid_args(key, command, "expected a channel reference, found " + it->dump())};
  }
  return Channel(*id, context.page);
}

}  // namespace ferroway::framework::args
