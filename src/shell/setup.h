#pragma once

#include <string>

#include "base/result.h"
#include "framework/app.h"
#include "shell/shell_urls.h"

namespace ferroway::shell {

// The shell's setup step, called once on the main thread when the event loop is ready: the
// MainWindow, then the tray. Returns the first error.
Result<void> setup_shell(framework::App& app, const std::string& identity_script, const ShellUrls& urls);

}  // namespace ferroway::shell
