#include "shell/command_palette_shortcut.h"

#include "shell/main_window.h"

namespace ferroway::shell {

Result<void> register_command_palette_shortcut(framework::App& app) {
  // 1. The service was registered at start; without it there is nothing to take the key with.
  const auto shortcuts = integration::global_shortcuts(app);
  if (!shortcuts) return Error{"the global-shortcut service is not registered"};
  // 2.-4. Control+K with its handler; the service enters it only once the desktop accepted it. A
  // desktop without global shortcuts is no failure: the key then works while the window has the focus.
  const integration::Shortcut shortcut = integration::command_palette_combination();
  return shortcuts->register_shortcut(
      shortcut,
      [&app, shortcut](const integration::ShortcutEvent& event) {
        on_command_palette_shortcut(app, shortcut, event);
      },
      /*window_fallback=*/true);
}

void on_command_palette_shortcut(framework::App& app, const integration::Shortcut&,
                                 const integration::ShortcutEvent& event) {
  // 1. The release is of no interest.
  if (event.state != framework::HotKeyState::pressed) return;
  open_command_palette(app);
}

void open_command_palette(framework::App& app) {
  // 2. Forward first, so the page is shown when it opens its palette.
  focus_main_window(app);
  // 3. The page's own business from here; a failed evaluation is dropped.
  if (const auto window = app.get_window(MAIN_WINDOW_LABEL)) window->evaluate_script(COMMAND_PALETTE_SCRIPT);
}

void open_command_palette_after_load(framework::App& app) {
  focus_main_window(app);
  // A page still loading has no listener yet: the event waits for the load to finish.
  if (const auto window = app.get_window(MAIN_WINDOW_LABEL))
    window->after_load([window = *window] { window.evaluate_script(COMMAND_PALETTE_SCRIPT); });
}

}  // namespace ferroway::shell
