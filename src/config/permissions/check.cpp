#include "config/permissions/check.h"

#include <algorithm>
#include <string>

#include "base/url/url.h"
#include "base/wildcard.h"
#include "config/local_origin.h"

namespace ferroway::config {
namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return wildcard::matches(p, label); });
}

// The per-grant test of step 3, shared by the denied table of step 2.
bool grant_matches(const Grant& grant, std::string_view window_label, std::string_view webview_label,
                   const PageOrigin& origin) {
  const bool origin_ok = grant.origin.kind == OriginKind::local
                             ? origin.local
                             : !origin.local && wildcard::matches(grant.origin.url_pattern, origin.url);
  return origin_ok &&
         (any_matches(grant.windows, window_label) || any_matches(grant.webviews, webview_label));
}

const std::vector<Grant>* find(const GrantMap& map, std::string_view command) {
  const auto it = map.find(command);
  return it == map.end() ? nullptr : &it->second;
}

// Cheap pre-test: the URL parser drops leading C0 controls and spaces and every tab and newline, and
// lower-cases the scheme; a text whose scheme cannot come out as the local one is remote without parsing.
bool may_have_local_scheme(std::string_view url) {
  constexpr std::string_view kPrefix = "fwlocal:";
  size_t i = 0;
  while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20) ++i;
  size_t matched = 0;
  for (; i < url.size() && matched < kPrefix.size(); ++i) {
    char c = url[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[matched]) return false;
    ++matched;
  }
  return matched == kPrefix.size();
}

}  // namespace

bool is_local_page_url(std::string_view page_url) {
  static_assert(std::string_view(kLocalAssetScheme) == "fwlocal");
  if (!may_have_local_scheme(page_url)) return false;
  // Calls come in runs from the same document, so the last answer is kept per thread: parsing the
  // URL would otherwise be most of the check's cost.
  thread_local std::string last_url;
  thread_local bool last_local = false;
  thread_local bool has_last = false;
  if (has_last && page_url == last_url) return last_local;
  const auto url = url::parse(page_url);
  last_local = url && url->scheme == kLocalAssetScheme && url->host == kLocalAssetHost;
  last_url.assign(page_url);
  has_last = true;
  return last_local;
}

std::string refusal_message(std::string_view command) {
  std::string text;
  text.reserve(command.size() + 27);
  text.append("Command ").append(command).append(" not allowed by ACL");
  return text;
}

bool is_denied(const PermissionTable& table, std::string_view command, std::string_view window_label,
               std::string_view webview_label, const PageOrigin& origin) {
  const auto* grants = find(table.denied, command);
  return grants && std::any_of(grants->begin(), grants->end(), [&](const Grant& g) {
           return grant_matches(g, window_label, webview_label, origin);
         });
}

std::vector<const Grant*> matching_grants(const PermissionTable& table, std::string_view command,
                                          std::string_view window_label, std::string_view webview_label,
                                          const PageOrigin& origin) {
  std::vector<const Grant*> kept;
  const auto* grants = find(table.allowed, command);
  if (!grants) return kept;
  for (const Grant& g : *grants) {
    if (grant_matches(g, window_label, webview_label, origin)) {
      if (kept.empty()) kept.reserve(grants->size());
      kept.push_back(&g);
    }
  }
  return kept;
}

Result<std::vector<const Grant*>> check_command(const PermissionTable& table, std::string_view command,
                                                std::string_view window_label, std::string_view webview_label,
                                                const PageOrigin& origin) {
  // 2. A matching grant of the denied table refuses outright.
  if (is_denied(table, command, window_label, webview_label, origin)) return Error{refusal_message(command)};
  // 3. Keep the allowed grants whose origin condition and window or web-view patterns match.
  auto kept = matching_grants(table, command, window_label, webview_label, origin);
  // 4. Nothing left: refuse.
  if (kept.empty()) return Error{refusal_message(command)};
  return kept;
}

Result<std::vector<const Grant*>> check_command(const PermissionTable& table, std::string_view command,
                                                std::string_view window_label, std::string_view webview_label,
                                                std::string_view page_url) {
  // A command named in neither table is refused whatever the origin, so its URL need not be parsed.
  if (!find(table.allowed, command) && !find(table.denied, command)) return Error{refusal_message(command)};
  // 1. The origin of the call.
  return check_command(table, command, window_label, webview_label, page_origin(page_url));
}

std::string_view service_of_command(std::string_view command) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!command.starts_with(kPrefix)) return {};
  command.remove_prefix(kPrefix.size());
  const size_t bar = command.find('|');
  return bar == std::string_view::npos ? std::string_view{} : command.substr(0, bar);
}

ScopeLists collect_scopes(const PermissionTable& table, std::string_view command,
                          std::span<const Grant* const> grants) {
  ScopeLists out;
  std::vector<std::uint32_t> seen;
  auto append = [&](const ScopeLists& s) {
    out.allow.insert(out.allow.end(), s.allow.begin(), s.allow.end());
    out.deny.insert(out.deny.end(), s.deny.begin(), s.deny.end());
  };
  for (const Grant* g : grants) {
    if (!g->scope || std::find(seen.begin(), seen.end(), *g->scope) != seen.end()) continue;
    seen.push_back(*g->scope);
    if (const auto it = table.command_scopes.find(*g->scope); it != table.command_scopes.end())
      append(it->second);
  }
  if (const auto it = table.service_scopes.find(service_of_command(command));
      it != table.service_scopes.end()) {
    append(it->second);
  }
  return out;
}

}  // namespace ferroway::config
