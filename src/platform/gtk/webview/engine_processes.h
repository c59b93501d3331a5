#pragma once

// The web engine's helper processes (its network process and web processes, inside their sandbox
// when there is one), found below this process in /proc. The engine writes cookies and localStorage
// out as they end, so the program waits for them before it leaves.

#include <sys/types.h>

#include <vector>

namespace ferroway::platform::gtk {

std::vector<pid_t> engine_processes();

// Gone, or ended and not yet reaped.
bool process_ended(pid_t pid);

}  // namespace ferroway::platform::gtk
