// policy URL, path-allowed PATH: the start-up URL check and the path allowlist.
#include <cstdio>

#include "dev_command.h"
#include "shell/desktop_url_policy.h"

namespace ferroway::dev {
namespace {

int policy(const Args& args) {
  if (args.size() != 1) return 2;
  const Result<void> result = shell::check_desktop_url(args[0]);
  std::printf("%s\n", result.ok() ? "ok" : result.error().message.c_str());
  return result.ok() ? 0 : 1;
}

int path_allowed(const Args& args) {
  if (args.size() != 1) return 2;
  const bool allowed = shell::is_allowed_path(args[0]);
  std::printf("%s\n", allowed ? "true" : "false");
  return 0;
}

const Registrar policy_registrar{{"policy", "URL", &policy}};
const Registrar path_registrar{{"path-allowed", "PATH", &path_allowed}};

}  // namespace
}  // namespace ferroway::dev
