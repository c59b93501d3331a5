#pragma once

// What a permission prompt says: the site's origin and what it wants, and its two buttons.

#include <string>
#include <vector>

#include "integration/browser/permission_answers.h"

namespace ferroway::integration {

inline constexpr const char* kPermissionAllow = "Permitir";
inline constexpr const char* kPermissionBlock = "Bloquear";

// "https://example.com quiere usar tu cámara y usar tu micrófono".
std::string permission_prompt_text(const std::string& origin, const std::vector<Permission>& wanted);

}  // namespace ferroway::integration
