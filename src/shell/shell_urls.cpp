#include "shell/shell_urls.h"

#include "shell/desktop_url_policy.h"

namespace ferroway::shell {

ShellUrls builtin_urls() {
  return {APP_HOST, APP_URL, PANEL_URL};
}

}  // namespace ferroway::shell
