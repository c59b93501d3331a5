#pragma once

// The tray icon and its menu: reopen the web application, open it with the Tavon panel, or quit.

#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/app.h"
#include "shell/shell_urls.h"

namespace ferroway::shell {

inline constexpr const char* TRAY_OPEN_ID = "open";
inline constexpr const char* TRAY_TAVON_ID = "tavon";
inline constexpr const char* TRAY_QUIT_ID = "quit";
inline constexpr const char* TRAY_OPEN_LABEL = "Abrir Ferroway";  // "Abrir", a space, the product name
inline constexpr const char* TRAY_TAVON_LABEL = "TAVON";
inline constexpr const char* TRAY_QUIT_LABEL = "Cerrar";

// Builds the three items, the menu and the icon, in that order. Called once by setup_shell.
Result<void> create_tray(framework::App& app, const ShellUrls& urls);

// The menu handler, on the main thread, by exact id: "open" and "tavon" open their page in the
// MainWindow, "quit" ends the program with exit code 0, any other id does nothing.
void on_tray_menu_event(framework::App& app, std::string_view id, const ShellUrls& urls);

}  // namespace ferroway::shell
