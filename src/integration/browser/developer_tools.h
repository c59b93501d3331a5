#pragma once

// Whether a build has the engine's developer tools (the inspector, its keys and its context-menu
// item): only the development build, whose web application is served from this machine.

#include <string_view>

namespace ferroway::integration {

inline constexpr bool has_developer_tools(std::string_view app_host) {
  return app_host == "localhost";
}

}  // namespace ferroway::integration
