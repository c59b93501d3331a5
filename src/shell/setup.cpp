#include "shell/setup.h"

#include "shell/command_palette_shortcut.h"
#include "shell/deep_link_handler.h"
#include "shell/main_window.h"
#include "shell/tray.h"

namespace ferroway::shell {

Result<void> setup_shell(framework::App& app, const std::string& identity_script, const ShellUrls& urls,
                         const std::shared_ptr<integration::LinkHandOver>& hand_over) {
  // 1. The MainWindow, then the identity once more in its current document (a failure is ignored).
  if (auto window = create_main_window(app, identity_script, urls.app_url); !window) return window.error();
  if (const auto window = app.get_window(MAIN_WINDOW_LABEL)) window->evaluate_script(identity_script);

  // 2. The tray menu and icon.
  if (auto tray = create_tray(app, urls); !tray) return tray.error();

  // 3. Control+K. A copy that cannot take it ends here; its start-up link goes to the copy that holds it.
  if (auto shortcut = register_command_palette_shortcut(app); !shortcut) {
    hand_over_start_link(app, hand_over);
    return shortcut.error();
  }

  // 4. The deep-link listener, for this copy's events and the links later copies hand over.
  if (auto listening = listen_for_deep_links(app, urls, hand_over); !listening) return listening.error();

  return {};
}

}  // namespace ferroway::shell
