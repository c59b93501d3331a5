// deeplink-map LINK, deeplink-event PAYLOAD, deeplink-capture [ARG...],
// scheme-register-windows SCHEME PROGRAM_PATH: the deep-link mapping, the listener's plan for an
// event, the start-up capture and the Windows registry layout, over the shell's own code.
#include <cstdio>
#include <memory>

#include "config/shell_config.h"
#include "dev_command.h"
#include "integration/deep_link/memory_registry.h"
#include "integration/deep_link/start_capture.h"
#include "integration/deep_link/windows_scheme_registrar.h"
#include "shell/deep_link_handler.h"

namespace ferroway::dev {
namespace {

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
  Args arguments = {"ferroway"};
  arguments.insert(arguments.end(), args.begin(), args.end());
  const auto config = config::build_shell_config();
  const auto link = integration::capture_start_link(config::service_settings(config, "deep-link"), arguments);
  std::printf("%s\n", link ? nlohmann::json::array({*link}).dump().c_str() : "null");
  return 0;
}

int scheme_register_windows(const Args& args) {
  if (args.size() != 2) return 2;
  auto registry = std::make_shared<integration::MemoryRegistry>();
  integration::WindowsSchemeRegistrar registrar(registry, config::build_shell_config().identity.identifier,
                                                [path = args[1]]() -> Result<std::string> { return path; });
  if (auto done = registrar.register_scheme(args[0]); !done) {
    std::fprintf(stderr, "%s\n", done.error().message.c_str());
    return 1;
  }
  for (const auto& w : registry->writes()) {
    std::printf("%s\\%s\t%s\t%s\n", integration::registry_root_name(w.root), w.key.c_str(), w.name.c_str(),
                w.data.c_str());
  }
  const auto registered = registrar.is_registered(args[0]);
  if (!registered) {
    std::fprintf(stderr, "%s\n", registered.error().message.c_str());
    return 1;
  }
  std::printf("is_registered: %s\n", *registered ? "true" : "false");
  return 0;
}

const Registrar map_registrar{{"deeplink-map", "LINK", &deeplink_map}};
const Registrar event_registrar{{"deeplink-event", "PAYLOAD", &deeplink_event}};
const Registrar capture_registrar{{"deeplink-capture", "[ARG...]", &deeplink_capture}};
const Registrar windows_registrar{
    {"scheme-register-windows", "SCHEME PROGRAM_PATH", &scheme_register_windows}};

}  // namespace
}  // namespace ferroway::dev
