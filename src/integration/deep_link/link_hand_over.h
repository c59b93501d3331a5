#pragma once

// Passes a link from a copy of the shell that cannot stay (another copy already holds the desktop's
// hot key) to the copy that runs, over the user's session bus. Not a single-instance guard: every
// copy starts in full; only the hand-over of a captured link is added.

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace ferroway::integration {

class LinkHandOver {
 public:
  virtual ~LinkHandOver() = default;
  // Main thread: starts taking links handed over by later copies of application identifier; each
  // batch reaches on_links on the main thread. Links from another user are refused.
  virtual Result<void> accept(const std::string& identifier,
                              std::function<void(std::vector<std::string> links)> on_links) = 0;
  // Hands links to the copy that accepts them; fails when none answers.
  virtual Result<void> hand_over(const std::string& identifier, const std::vector<std::string>& links) = 0;
};

}  // namespace ferroway::integration
