#pragma once

// Starts programs from an argument vector, never through a shell command line: the updater installs a
// Debian package with it and starts the installed shell again. Implementations: GLib's spawn
// (integration/updater/deb/spawn_process_runner.h), recording fakes in tests.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ferroway::integration {

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs argv[0] (looked up on PATH when it has no slash) with the rest as its arguments and waits for
  // it. Answers its exit status (128 + the signal's number when a signal ended it), or the system's
  // text when it cannot be started.
  virtual Result<int> run(const std::vector<std::string>& argv) = 0;
  // Runs argv as run does, writing the pieces of input to its standard input in order and then
  // closing it (a program that stops reading early simply gets no more).
  virtual Result<int> run_with_input(const std::vector<std::string>& argv,
                                     const std::vector<std::string_view>& input) = 0;
  // Starts argv as run does without waiting; the child outlives this process.
  virtual Result<void> start(const std::vector<std::string>& argv) = 0;
};

}  // namespace ferroway::integration
