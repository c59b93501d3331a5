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
// The one option of the command line: start for the "command-palette" action.
inline constexpr const char* COMMAND_PALETTE_OPTION = "--command-palette";

// The desktop action a command line asks for: "command-palette" for exactly COMMAND_PALETTE_OPTION,
// else none.
std::string start_action(int argc, char** argv);

// Setup's first step. True: this copy runs on (it owns the session's name, or there is no session bus).
// False: another copy of this user runs and has been handed this copy's action, or else its start-up
// link (or a plain activation); this copy ends. An error: the running copy could not be reached.
Result<bool> claim_single_instance(framework::App& app, const ShellUrls& urls,
                                   integration::AppInstance& instance, const std::string& action = {});

// The running copy's answer to one request, on the main thread; false for an action it does not know.
bool on_instance_request(framework::App& app, const ShellUrls& urls,
                         const integration::InstanceRequest& request);

}  // namespace ferroway::shell
