/*
 * Adapts the permission table's lookups to the two callables the bridge takes, one giving a call's
 * scope lists or an error, the other testing for denial. Both identify the caller by window label,
 * webview label and the origin of its page URL.
 */
#include "framework/bridge/acl.h"

#include "config/permissions/check.h"

namespace ferroway::framework::bridge {

AclCheck permission_table_check(const config::PermissionTable& table) {
  return [&table](std::string_view command, const Caller& caller) -> Result<CommandScope> {
    auto grants = config::check_command(table, command, caller.window_label, caller.webview_label,
                                        config::page_origin(caller.page_url));
    if (!grants) return grants.error();
    // Scopes are collected from the grants that matched this caller.
    config::ScopeLists scopes = config::collect_scopes(table, command, *grants);
    return CommandScope{std::move(scopes.allow), std::move(scopes.deny)};
  };
}

DeniedCheck permission_table_denied(const config::PermissionTable& table) {
  return [&table](std::string_view command, const Caller& caller) {
    return config::is_denied(table, command, caller.window_label, caller.webview_label,
                             config::page_origin(caller.page_url));
  };
}

}  // namespace ferroway::framework::bridge
