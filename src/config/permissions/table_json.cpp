#include "config/permissions/table_json.h"

#include <string>

#include "config/permissions/vocabulary.h"

namespace ferroway::config {
namespace {

nlohmann::json grants_json(const GrantMap& map) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [command, grants] : map) {
    auto& list = out[command] = nlohmann::json::array();
    for (const Grant& g : grants) {
      list.push_back(
          {{"origin", g.origin.kind == OriginKind::local ? nlohmann::json("local")
                                                         : nlohmann::json{{"remote", g.origin.url_pattern}}},
           {"windows", g.windows},
           {"webviews", g.webviews},
           {"scope", g.scope ? nlohmann::json(*g.scope) : nlohmann::json(nullptr)}});
    }
  }
  return out;
}

nlohmann::json scope_json(const ScopeLists& s) {
  return {{"allow", s.allow}, {"deny", s.deny}};
}

nlohmann::json names(std::span<const std::string_view> list) {
  nlohmann::json out = nlohmann::json::array();
  for (auto n : list) out.push_back(std::string(n));
  return out;
}

}  // namespace

nlohmann::json permission_table_json(const PermissionTable& table) {
  nlohmann::json command_scopes = nlohmann::json::object();
  for (const auto& [number, scope] : table.command_scopes)
    command_scopes[std::to_string(number)] = scope_json(scope);
  nlohmann::json service_scopes = nlohmann::json::object();
  for (const auto& [service, scope] : table.service_scopes) service_scopes[service] = scope_json(scope);
  return {{"allowed", grants_json(table.allowed)},
          {"denied", grants_json(table.denied)},
          {"commandScopes", command_scopes},
          {"serviceScopes", service_scopes}};
}

nlohmann::json permission_vocabulary_json() {
  nlohmann::json permissions = nlohmann::json::array();
  for (const auto& p : permission_vocabulary()) {
    permissions.push_back(
        {{"identifier", std::string(p.prefix) + ":" + std::string(p.identifier)},
         {"allow", names(p.allow)},
         {"deny", names(p.deny)},
         {"scope",
          {{"allow", nlohmann::json::parse(p.scope_allow)}, {"deny", nlohmann::json::parse(p.scope_deny)}}}});
  }
  nlohmann::json sets = nlohmann::json::array();
  for (const auto& s : permission_sets()) {
    sets.push_back({{"identifier", std::string(s.prefix) + ":" + std::string(s.identifier)},
                    {"permissions", names(s.permissions)}});
  }
  return {{"permissions", permissions}, {"sets", sets}};
}

}  // namespace ferroway::config
