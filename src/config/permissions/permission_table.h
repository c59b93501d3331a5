#pragma once

// The page-command permission table: which pages may call which service commands, and the scope data a
// command reads once a call is admitted. The built-in table is generated at build time from the
// capability and the permission vocabulary under conf/, and never changes at run time.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ferroway::config {

enum class OriginKind { local, remote };

// Which pages a grant admits: those of the local asset origin, or remote pages whose full URL matches
// the wildcard url_pattern.
struct OriginCondition {
  OriginKind kind = OriginKind::local;
  std::string url_pattern;  // only for remote
};

// One permission for one command.
struct Grant {
  OriginCondition origin;
  std::vector<std::string> windows;    // wildcard patterns over the calling window's label
  std::vector<std::string> webviews;   // wildcard patterns over the calling web view's label
  std::optional<std::uint32_t> scope;  // a key of PermissionTable::command_scopes
};

struct ScopeLists {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

using GrantMap = std::map<std::string, std::vector<Grant>, std::less<>>;

class PermissionTable {
 public:
  GrantMap allowed;  // full command name ("plugin:window|show") to its grants, never empty
  GrantMap denied;
  std::map<std::uint32_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists, std::less<>> service_scopes;  // service name ("opener") to its scope
};

// The table built from the capability named in the configuration; built on first use, then immutable.
const PermissionTable& builtin_permission_table();

}  // namespace ferroway::config
