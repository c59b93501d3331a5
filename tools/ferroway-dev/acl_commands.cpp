// Subcommands over the page-command permission table: test one call, or print the resolved table.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "config/local_origin.h"
#include "config/permissions/check.h"
#include "config/permissions/table_json.h"
#include "dev_command.h"

namespace ferroway::dev {
namespace {

// acl COMMAND WINDOW_LABEL PAGE_URL: "allowed" (then the allow and deny scope lists as JSON lines when
// the grants carry scopes), or the refusal text and exit status 1. PAGE_URL "local" stands for a page of
// the local asset origin. The web view is taken to carry its window's label.
int acl(const Args& args) {
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: acl COMMAND WINDOW_LABEL PAGE_URL\n");
    return 2;
  }
  const auto& table = config::builtin_permission_table();
  const std::string url =
      args[2] == "local" ? std::string(config::kLocalAssetOrigin) + "/index.html" : args[2];
  auto grants = config::check_command(table, args[0], args[1], args[1], url);
  if (!grants.ok()) {
    std::printf("%s\n", grants.error().message.c_str());
    return 1;
  }
  std::printf("allowed\n");
  const config::ScopeLists scope = config::collect_scopes(table, args[0], *grants);
  if (!scope.allow.empty() || !scope.deny.empty()) {
    std::printf("%s\n%s\n", nlohmann::json(scope.allow).dump().c_str(),
                nlohmann::json(scope.deny).dump().c_str());
  }
  return 0;
}

// acl-table: the resolved built-in table as JSON, with the vocabulary it came from.
int acl_table(const Args& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: acl-table\n");
    return 2;
  }
  nlohmann::json out = config::permission_table_json(config::builtin_permission_table());
  out["vocabulary"] = config::permission_vocabulary_json();
  std::printf("%s\n", out.dump(2).c_str());
  return 0;
}

Registrar acl_reg{{"acl", "COMMAND WINDOW_LABEL PAGE_URL", &acl}};
Registrar acl_table_reg{{"acl-table", "", &acl_table}};

}  // namespace
}  // namespace ferroway::dev
