#pragma once

// The texts the page bridge rejects calls with. Pages see them verbatim, so they live in one place
// that the dispatcher, the argument readers and the tests share.

#include <cstdint>
#include <string>
#include <string_view>

namespace ferroway::framework::bridge::texts {

inline std::string not_allowed_by_acl(std::string_view full_command) {
  return "Command " + std::string(full_command) + " not allowed by ACL";
}
inline std::string plugin_not_found(std::string_view service) {
  return "plugin " + std::string(service) + " not found";
}
inline std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}
inline std::string missing_required_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}
inline std::string invalid_args(std::string_view key, std::string_view command,
                                std::string_view description) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(description);
}
inline std::string invalid_resource_id(std::uint32_t rid) {
  return "The resource id " + std::to_string(rid) + " is invalid.";
}

// Our own texts for messages that are not calls at all (the page's script never sends these).
inline constexpr std::string_view kBadMessage = "invalid bridge message: ";
// A call longer than a message may be (page_call.h), refused by the page's transport before it is
// posted and by the backend before it is copied. The transport (js/transport.js) carries the same text.
inline constexpr std::string_view kMessageTooLarge = "invalid bridge message: too large";

}  // namespace ferroway::framework::bridge::texts
