#pragma once

// The scope test of the opener's commands: deny entries first, then allow entries, each entry a JSON
// object with a wildcard pattern under "url" (open_url) or "path" (open_path) and an "app" rule for
// the program named with "with".

#include <optional>
#include <string>
#include <string_view>

#include "framework/service.h"

namespace ferroway::integration {

enum class ScopeTarget { kUrl, kPath };

// Whether entry admits text and program. The pattern matches the whole text as it stands;
// "app" absent admits only calls without a program, true any or none, false none, a text exactly
// that program.
bool scope_entry_matches(const nlohmann::json& entry, ScopeTarget target, std::string_view text,
                         const std::optional<std::string>& program);

// Whether text holds a control character: C0 (NUL included), DEL, or C1 (U+0080 to U+009F). open_url
// refuses such a URL before its scope test: the system stops reading at a NUL, so it would open less
// than the scope judged, and no well-formed URL holds one.
bool has_control_character(std::string_view text);

// No deny entry matches and some allow entry does.
bool scope_allows(const framework::CommandScope& scope, ScopeTarget target, std::string_view text,
                  const std::optional<std::string>& program);

}  // namespace ferroway::integration
