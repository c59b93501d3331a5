#include "shell/setup.h"

#include "shell/main_window.h"
#include "shell/tray.h"

namespace ferroway::shell {

Result<void> setup_shell(framework::App& app, const std::string& identity_script, const ShellUrls& urls) {
  // 1. The MainWindow, then the identity once more in its current document (a failure is ignored).
  if (auto window = create_main_window(app, identity_script, urls.app_url); !window) return window.error();
  if (const auto window = app.get_window(MAIN_WINDOW_LABEL)) window->evaluate_script(identity_script);

  // 2. The tray menu and icon.
  if (auto tray = create_tray(app, urls); !tray) return tray.error();

  return {};
}

}  // namespace ferroway::shell
