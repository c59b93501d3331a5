#pragma once

// Scheme registration the freedesktop way: the user's default for the scheme's MIME type in
// mimeapps.list, naming the installed desktop entry when it already handles the scheme with this
// program, else an entry of the registrar's own in the user's applications folder.

#include <functional>
#include <memory>
#include <string>

#include "integration/deep_link/scheme_registrar.h"

namespace ferroway::platform::gtk {

// app_id: the application identifier ("com.balvek.ferroway"); the installed entry's desktop ID is
// app_id + ".desktop", and the registrar's own is app_id + ".LinkHandler.desktop", so that what it
// writes never hides the installed entry (and its place in the menus). name: the own entry's Name;
// program_path: the running program's absolute path, or the error of finding it.
std::shared_ptr<integration::SchemeRegistrar> make_xdg_scheme_registrar(
    std::string app_id, std::string name, std::function<Result<std::string>()> program_path);

// The program the desktop starts for this one: its front program when there is one, else its own path
// (/proc/self/exe).
Result<std::string> running_program_path();

}  // namespace ferroway::platform::gtk
