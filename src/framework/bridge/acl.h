#pragma once

// The bridge's permission check over the built-in table: the grants that admit a call and the scope
// lists they carry, or the table's refusal text.

#include "config/permissions/permission_table.h"
#include "framework/bridge/bridge.h"

namespace ferroway::framework::bridge {

// table must outlive the check (the built-in table lives for the whole program).
AclCheck permission_table_check(const config::PermissionTable& table);
// The table's denied grants alone (for the commands exempt from needing a grant).
DeniedCheck permission_table_denied(const config::PermissionTable& table);

}  // namespace ferroway::framework::bridge
