#pragma once

// A later copy's whole work, done before anything heavy: the display, the configuration bundle, the
// services and the engine stay untouched when a copy of this user already runs.

#include "base/result.h"
#include "integration/os/app_instance.h"

namespace ferroway::shell {

// True: this copy starts (no copy of this user owns the name, there is no session bus, or the
// platform has no instance). False: the running copy has been handed this copy's action, or else its
// start-up link under the deep-link service's capture rules, or else a plain activation; this copy
// ends with 0. An error: the running copy did not answer.
Result<bool> hand_over_to_running_copy(integration::AppInstance* instance, int argc, char** argv);

}  // namespace ferroway::shell
