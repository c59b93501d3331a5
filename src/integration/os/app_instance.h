#pragma once

// One running copy of the shell per user session. The copy that runs serves requests under the
// application identifier on the user's session bus; a later copy finds it there, hands over what it
// was started with (its start-up link, or only the wish to see the window) and ends. Desktops reach
// the running copy the same way (launchers, the desktop entry's actions).

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace ferroway::integration {

// What a later copy, a launcher or a desktop action asks of the running copy.
struct InstanceRequest {
  enum class Kind { activate, open, action };
  Kind kind = Kind::activate;
  std::vector<std::string> links;  // open: in the order given
  std::string action;              // action: its name ("command-palette", "open", "tavon")
};

enum class Claim {
  running_here,       // this copy owns the identifier: it runs, and requests reach it
  running_elsewhere,  // a copy of this user owns it already: hand over and end
};

class AppInstance {
 public:
  virtual ~AppInstance() = default;
  // Before the display, the configuration and the engine: whether a copy of this user owns identifier
  // now. Fails when no session bus can be reached.
  virtual Result<bool> running_elsewhere(const std::string& identifier) = 0;
  // Main thread, before any window exists: starts serving requests to identifier, then claims it.
  // Each request from a program of this user reaches on_request on the main thread, which answers
  // whether it knew what to do (an unknown action is refused to the caller); requests of other users
  // are refused. Fails when no session bus can be reached (the copy then runs on its own).
  virtual Result<Claim> claim(const std::string& identifier,
                              std::function<bool(const InstanceRequest& request)> on_request) = 0;
  // For a copy that found another running: hands over its links (none: only the window is wanted),
  // or else the desktop action it was started for, with the launcher's activation, and ends the
  // launcher's start-up feedback.
  virtual Result<void> hand_over(const std::string& identifier, const std::vector<std::string>& links,
                                 const std::string& action = {}) = 0;
};

}  // namespace ferroway::integration
