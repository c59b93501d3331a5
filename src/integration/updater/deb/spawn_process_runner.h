#pragma once

#include <memory>

#include "integration/os/process_runner.h"

namespace ferroway::integration::updater {

// The process runner on GLib's spawn: the child inherits the standard streams and nothing else.
std::shared_ptr<ProcessRunner> make_spawn_process_runner();

}  // namespace ferroway::integration::updater
