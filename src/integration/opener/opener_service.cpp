#include "integration/opener/opener_service.h"

#include <filesystem>
#include <string>
#include <vector>

#include "framework/bridge/args.h"
#include "integration/opener/click_script.h"
#include "integration/opener/open_scope.h"
#include "integration/opener/opener_texts.h"
#include "integration/os/shell_open.h"

namespace ferroway::integration {
namespace {

namespace args = framework::args;
using framework::CommandContext;
using framework::CommandResult;
using nlohmann::json;

constexpr const char* kNoShellOpen = "opening is not supported on this system";

Result<void> open_target(ShellOpen* shell, const std::string& target,
                         const std::optional<std::string>& program) {
  if (!shell) return Error{kNoShellOpen};
  return program ? shell->open_with(*program, target) : shell->open(target);
}

// The path a path scope is tested against and that is opened: absolute, with "." and ".." and
// symbolic links resolved, so a pattern over a folder cannot be escaped by spelling the path
// differently.
std::string resolved_path(const std::string& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error) return std::filesystem::path(path).lexically_normal().string();
  auto canonical = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : canonical).string();
}

}  // namespace

framework::Service make_opener_service(const config::ShellConfig& config, const DesktopOs& os) {
  framework::Service service;
  service.name = kOpenerServiceName;
  service.settings = config::service_settings(config, service.name);
  service.page_scripts = {kExternalLinkClickScript};
  std::shared_ptr<ShellOpen> shell = os.shell_open;

  service.commands["open_url"] = [shell](const json& arguments, CommandContext& context) -> CommandResult {
    // 1. The arguments.
    auto url = args::required<std::string>(arguments, "url", "open_url");
    if (!url) return url.error();
    auto with = args::optional<std::string>(arguments, "with", "open_url");
    if (!with) return with.error();
    // 2.-4. The scope test on the text as the page sent it, after refusing control characters.
    if (has_control_character(*url) || !scope_allows(context.scope, ScopeTarget::kUrl, *url, *with)) {
      return Error{opener_texts::not_allowed_url(*url, *with)};
    }
    // 5. The in-app browser is the default handler here.
    std::optional<std::string> program = *with;
    if (program == opener_texts::kInAppBrowser) program.reset();
    // 6.-7. Open it; the system's text when that fails.
    if (auto opened = open_target(shell.get(), *url, program); !opened) return opened.error();
    return json(nullptr);
  };

  service.commands["open_path"] = [shell](const json& arguments, CommandContext& context) -> CommandResult {
    auto path = args::required<std::string>(arguments, "path", "open_path");
    if (!path) return path.error();
    auto with = args::optional<std::string>(arguments, "with", "open_path");
    if (!with) return with.error();
    const std::string resolved = resolved_path(*path);
    if (!scope_allows(context.scope, ScopeTarget::kPath, resolved, *with)) {
      return Error{opener_texts::not_allowed_path(*path, *with)};
    }
    if (auto opened = open_target(shell.get(), resolved, *with); !opened) return opened.error();
    return json(nullptr);
  };

  service.commands["reveal_item_in_dir"] = [shell](const json& arguments, CommandContext&) -> CommandResult {
    auto paths = args::required<std::vector<std::string>>(arguments, "paths", "reveal_item_in_dir");
    if (!paths) return paths.error();
    std::vector<std::string> items;
    for (const auto& path : *paths) {
      std::error_code error;
      if (path.empty() || !std::filesystem::exists(path, error))
        return Error{opener_texts::kPathDoesNotExist};
      items.push_back(resolved_path(path));
    }
    if (!shell) return Error{kNoShellOpen};
    if (auto revealed = shell->reveal(items); !revealed) return revealed.error();
    return json(nullptr);
  };
  return service;
}

}  // namespace ferroway::integration
