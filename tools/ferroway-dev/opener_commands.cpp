// open-url-check URL [WITH]: the scope test of "open_url" alone, for a page of the local asset origin
// in the window "main" under the built-in grants: "allowed", or the refusal text (exit 1). Nothing is
// opened.
#include <cstdio>
#include <optional>
#include <string>

#include "config/local_origin.h"
#include "config/permissions/permission_table.h"
#include "dev_command.h"
#include "framework/bridge/acl.h"
#include "integration/opener/open_scope.h"
#include "integration/opener/opener_texts.h"

namespace ferroway::dev {
namespace {

int open_url_check(const Args& args) {
  if (args.empty() || args.size() > 2) return 2;
  const std::string& url = args[0];
  const std::optional<std::string> with = args.size() == 2 ? std::optional(args[1]) : std::nullopt;
  auto check = framework::bridge::permission_table_check(config::builtin_permission_table());
  auto scope = check("plugin:opener|open_url",
                     {"main", "main", std::string(config::kLocalAssetOrigin) + "/index.html"});
  if (!scope) {
    std::printf("%s\n", scope.error().message.c_str());
    return 1;
  }
  if (integration::has_control_character(url) ||
      !integration::scope_allows(*scope, integration::ScopeTarget::kUrl, url, with)) {
    std::printf("%s\n", integration::opener_texts::not_allowed_url(url, with).c_str());
    return 1;
  }
  std::printf("allowed\n");
  return 0;
}

const Registrar open_url_check_registrar{{"open-url-check", "URL [WITH]", &open_url_check}};

}  // namespace
}  // namespace ferroway::dev
