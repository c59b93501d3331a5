#pragma once

// The MainWindow: the shell's one window, labelled "main", hosting the web application.

#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/app.h"

namespace ferroway::shell {

inline constexpr const char* MAIN_WINDOW_LABEL = "main";

// Creates the MainWindow at app_url with the identity script run at the start of every top-level
// document. Called once, by setup_shell.
Result<framework::WindowHandle> create_main_window(framework::App& app, const std::string& identity_script,
                                                   std::string_view app_url);

// Show, un-minimise, focus. Does nothing when there is no MainWindow. Any thread.
void focus_main_window(framework::App& app);

// Navigates to url_text when it is an absolute URL, then shows, un-minimises and focuses the window
// whatever the text was. Does nothing when there is no MainWindow. Any thread.
void open_in_main_window(framework::App& app, std::string_view url_text);

}  // namespace ferroway::shell
