#pragma once

// The command palette's hot key: Control+K anywhere on the desktop brings the MainWindow forward and
// tells its page to open the palette.

#include "base/result.h"
#include "framework/app.h"
#include "integration/global_shortcut/global_shortcut_service.h"

namespace ferroway::shell {

inline constexpr const char* COMMAND_PALETTE_SCRIPT =
    "window.dispatchEvent(new CustomEvent('balvek:command-palette'));";

// Setup step 3: takes Control+K through the global-shortcut service, or returns its refusal.
Result<void> register_command_palette_shortcut(framework::App& app);

// Acts on presses only: open_command_palette.
void on_command_palette_shortcut(framework::App& app, const integration::Shortcut& shortcut,
                                 const integration::ShortcutEvent& event);

// Focuses the MainWindow, then dispatches the palette event in its current page.
void open_command_palette(framework::App& app);

// The desktop's "command-palette" action (and "--command-palette" at start): focuses the MainWindow at
// once and dispatches the palette event when its current load has finished, so that a page still
// loading gets it too.
void open_command_palette_after_load(framework::App& app);

}  // namespace ferroway::shell
