#pragma once

// The URL pair the shell opens, and the host they must stay on. The product uses the built-in pair
// of the desktop URL policy; the developer tool can run the same start-up with another pair.

#include <string>

namespace ferroway::shell {

struct ShellUrls {
  std::string app_host;
  std::string app_url;    // the start page
  std::string panel_url;  // the start page asking for the Tavon panel
};

// APP_HOST, APP_URL and PANEL_URL.
ShellUrls builtin_urls();

}  // namespace ferroway::shell
