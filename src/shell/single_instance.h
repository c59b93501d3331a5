#pragma once

// One copy of the shell per user session, decided before the MainWindow exists. The copy that runs
// answers the requests of later copies and of the desktop: come forward, open links (as the deep-link
// event, so they take the road of every other link), and the desktop actions "command-palette" (what
// Control+K does), "open" and "tavon" (what the tray's items do).

#include "base/result.h"
#include "framework/app.h"
#include "integration/os/app_instance.h"
#include "shell/shell_urls.h"

namespace ferroway::shell {

inline constexpr const char* COMMAND_PALETTE_ACTION = "command-palette";

// Setup's first step. True: this copy runs on (it owns the session's name, or there is no session bus).
// False: another copy of this user runs and has been handed this copy's start-up link (or a plain
// activation); this copy ends. An error: the running copy could not be reached.
Result<bool> claim_single_instance(framework::App& app, const ShellUrls& urls,
                                   integration::AppInstance& instance);

// The running copy's answer to one request, on the main thread; false for an action it does not know.
bool on_instance_request(framework::App& app, const ShellUrls& urls,
                         const integration::InstanceRequest& request);

}  // namespace ferroway::shell
