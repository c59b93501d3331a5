#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "framework/app.h"
#include "integration/deep_link/link_hand_over.h"
#include "shell/shell_urls.h"

namespace ferroway::shell {

// The shell's setup step, called once on the main thread when the event loop is ready: the
// MainWindow, then the tray, the command palette's hot key and the deep-link listener. Returns the
// first error. hand_over, when given, carries links between copies of the shell.
Result<void> setup_shell(framework::App& app, const std::string& identity_script, const ShellUrls& urls,
                         const std::shared_ptr<integration::LinkHandOver>& hand_over = nullptr);

}  // namespace ferroway::shell
