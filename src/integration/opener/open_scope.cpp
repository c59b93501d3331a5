#include "integration/opener/open_scope.h"

#include "base/utf8.h"
#include "base/wildcard.h"

namespace ferroway::integration {
namespace {

bool app_admits(const nlohmann::json& entry, const std::optional<std::string>& program) {
  const auto app = entry.find("app");
  if (app == entry.end() || app->is_null()) return !program.has_value();
  if (app->is_boolean()) return app->get<bool>();
  if (app->is_string()) return program && *program == app->get_ref<const std::string&>();
  return false;
}

bool any_matches(const std::vector<nlohmann::json>& entries, ScopeTarget target, std::string_view text,
                 const std::optional<std::string>& program) {
  for (const auto& entry : entries) {
    if (scope_entry_matches(entry, target, text, program)) return true;
  }
  return false;
}

}  // namespace

bool scope_entry_matches(const nlohmann::json& entry, ScopeTarget target, std::string_view text,
                         const std::optional<std::string>& program) {
  if (!entry.is_object()) return false;
  const auto pattern = entry.find(target == ScopeTarget::kUrl ? "url" : "path");
  if (pattern == entry.end() || !pattern->is_string()) return false;
  return wildcard::matches(pattern->get_ref<const std::string&>(), text) && app_admits(entry, program);
}

bool scope_allows(const framework::CommandScope& scope, ScopeTarget target, std::string_view text,
                  const std::optional<std::string>& program) {
  // The lists hold the command's own scope before the service's, so a deny anywhere wins.
  if (any_matches(scope.deny, target, text, program)) return false;
  return any_matches(scope.allow, target, text, program);
}

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (control_character_length(text, i) != 0) return true;
  }
  return false;
}

}  // namespace ferroway::integration
