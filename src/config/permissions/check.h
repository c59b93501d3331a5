#pragma once

// The test every page call passes before its service runs.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/permissions/permission_table.h"

namespace ferroway::config {

// Where a call comes from: the page's URL and whether it is of the local asset origin.
struct PageOrigin {
  bool local = false;
  std::string_view url;
};

// Step 1: local when the URL's scheme and host are those of the local asset origin; any other URL,
// including one that does not parse, is remote.
bool is_local_page_url(std::string_view page_url);
inline PageOrigin page_origin(std::string_view page_url) {
  return {is_local_page_url(page_url), page_url};
}

// "Command " + command + " not allowed by ACL"
std::string refusal_message(std::string_view command);

// Step 2 on its own: whether a grant of the denied table matches the caller.
bool is_denied(const PermissionTable& table, std::string_view command, std::string_view window_label,
               std::string_view webview_label, const PageOrigin& origin);

// Step 3 on its own: the allowed grants that match the caller (possibly none). The bridge's
// channel-fetch command, which is exempt from refusal for want of grants, uses this and is_denied.
std::vector<const Grant*> matching_grants(const PermissionTable& table, std::string_view command,
                                          std::string_view window_label, std::string_view webview_label,
                                          const PageOrigin& origin);

// Steps 1 to 4: the grants that admit the call, or the refusal text. The origin overload lets a caller
// that already knows the page's origin skip parsing its URL on every call.
Result<std::vector<const Grant*>> check_command(const PermissionTable& table, std::string_view command,
                                                std::string_view window_label, std::string_view webview_label,
                                                const PageOrigin& origin);
Result<std::vector<const Grant*>> check_command(const PermissionTable& table, std::string_view command,
                                                std::string_view window_label, std::string_view webview_label,
                                                std::string_view page_url);

// The scope lists an admitted call runs under: the allow and deny values of the kept grants' command
// scopes (each scope once, in the order of the grants), then those of the command's service scope.
ScopeLists collect_scopes(const PermissionTable& table, std::string_view command,
                          std::span<const Grant* const> grants);

// "plugin:opener|open_url" -> "opener"; empty when the name is not of that form.
std::string_view service_of_command(std::string_view command);

}  // namespace ferroway::config
