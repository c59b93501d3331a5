#pragma once

// Scheme registration the freedesktop way: a .desktop file for the shell in the user's applications
// folder naming the scheme's MIME type, and the user's default for that type in mimeapps.list.

#include <functional>
#include <memory>
#include <string>

#include "integration/deep_link/scheme_registrar.h"

namespace ferroway::platform::gtk {

// desktop_id: the .desktop file's name ("com.balvek.ferroway.desktop"); name: its Name entry;
// program_path: the running program's absolute path, or the error of finding it.
std::shared_ptr<integration::SchemeRegistrar> make_xdg_scheme_registrar(
    std::string desktop_id, std::string name, std::function<Result<std::string>()> program_path);

// The running program's path, read from /proc/self/exe.
Result<std::string> running_program_path();

}  // namespace ferroway::platform::gtk
