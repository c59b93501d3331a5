#pragma once

#include <memory>

#include "integration/os/process_exit.h"

namespace ferroway::platform::gtk {

// Ends the process the way the application ends it when its loop can no longer be asked: output
// flushed, then gone without static destructors, since worker tasks may still be running.
std::shared_ptr<integration::ProcessExit> make_process_exit();

}  // namespace ferroway::platform::gtk
