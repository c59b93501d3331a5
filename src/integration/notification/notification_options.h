#pragma once

// The "options" argument of "notify": every listed key is optional and type-checked; only the
// title, the body and the sound change what the desktop shows.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"

namespace ferroway::integration {

struct NotificationOptions {
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> sound;
};

// Reads "options" from the arguments of "notify". A missing key, a value that is not an object and a
// listed key of the wrong kind fail with the bridge's texts; unlisted keys and null values are
// ignored.
Result<NotificationOptions> read_notification_options(const nlohmann::json& args);

}  // namespace ferroway::integration
