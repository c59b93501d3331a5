#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "framework/app.h"
#include "integration/notification/toaster.h"
#include "integration/os/app_instance.h"
#include "shell/shell_urls.h"

namespace ferroway::shell {

// The desktop services setup reaches directly; each may be absent (then its part is skipped).
struct SetupDesktop {
  std::shared_ptr<integration::AppInstance> instance;  // one copy per session
  std::shared_ptr<integration::Toaster> toaster;       // a click on a notification
  // The desktop action the shell was started for ("command-palette"): handed to the running copy,
  // or run here once the MainWindow's page has loaded. Empty: none.
  std::string start_action;
};

// The shell's setup step, called once on the main thread when the event loop is ready: one copy per
// session (a later copy hands over and ends the loop with 0 here), then the MainWindow (following the
// desktop's colour scheme), the tray, the command palette's hot key and the deep-link listener.
// Returns the first error.
Result<void> setup_shell(framework::App& app, const std::string& identity_script, const ShellUrls& urls,
                         const SetupDesktop& desktop = {});

}  // namespace ferroway::shell
