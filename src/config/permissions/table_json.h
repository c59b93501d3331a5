#pragma once

// The permission table and its vocabulary as JSON, for review (developer tool) and tests.

#include <nlohmann/json.hpp>

#include "config/permissions/permission_table.h"

namespace ferroway::config {

// {"allowed": {command: [grant]}, "denied": {...}, "commandScopes": {"1": {"allow": [], "deny": []}},
//  "serviceScopes": {service: {"allow": [], "deny": []}}}; a grant is {"origin": "local" or {"remote":
// pattern}, "windows": [...], "webviews": [...], "scope": number or null}.
nlohmann::json permission_table_json(const PermissionTable& table);

// {"permissions": [{"identifier": "core:window:allow-show", "allow": [...], "deny": [...], "scope":
// {"allow": [...], "deny": [...]}}], "sets": [{"identifier": "core:window:default", "permissions": [...]}]}
nlohmann::json permission_vocabulary_json();

}  // namespace ferroway::config
