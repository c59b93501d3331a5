// deeplink-map LINK, deeplink-event PAYLOAD, deeplink-capture [ARG...]: the deep-link mapping, the
// listener's plan for an event and the start-up capture, over the shell's own code.
#include <cstdio>

#include "config/shell_config.h"
#include "dev_command.h"
#include "integration/deep_link/start_capture.h"
#include "shell/deep_link_handler.h"

namespace ferroway::dev {
namespace {

// A wrong argument count returns 2, which main passes on as the exit status without printing the
// usage text. A link that maps to nothing is still an answer, so "none" exits with 0.
int deeplink_map(const Args& args) {
  if (args.size() != 1) return 2;
  const auto target = shell::map_deep_link(args[0], shell::builtin_deep_link_targets());
  std::printf("%s\n", target ? target->c_str() : "none");
  return 0;
}

int deeplink_event(const Args& args) {
  if (args.size() != 1) return 2;
  const auto links = shell::deep_link_payload(std::string_view(args[0]));
  if (!links) {
    std::printf("ignored\n");
    return 0;
  }
  // One output line per link, in payload order; an accepted payload with an empty list prints
  // nothing, unlike "ignored". A link without a target still yields "bring-forward".
  for (const auto& link : *links) {
    const auto target = shell::map_deep_link(link, shell::builtin_deep_link_targets());
    if (target) {
      std::printf("navigate %s\n", target->c_str());
    } else {
      std::printf("bring-forward\n");
    }
  }
  return 0;
}

int deeplink_capture(const Args& args) {
  // The first element takes the place of argv[0], so the caller's arguments start at index 1 as in
  // a real start. Without it, a link given first would sit in the program name's position.
  Args arguments = {"ferroway"};
  arguments.insert(arguments.end(), args.begin(), args.end());
  const auto config = config::build_shell_config();
  const auto link = integration::capture_start_link(config::service_settings(config, "deep-link"), arguments);
  std::printf("%s\n", link ? nlohmann::json::array({*link}).dump().c_str() : "null");
  return 0;
}

const Registrar map_registrar{{"deeplink-map", "LINK", &deeplink_map}};
const Registrar event_registrar{{"deeplink-event", "PAYLOAD", &deeplink_event}};
const Registrar capture_registrar{{"deeplink-capture", "[ARG...]", &deeplink_capture}};

}  // namespace
}  // namespace ferroway::dev
