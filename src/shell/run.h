#pragma once

namespace ferroway::shell {

// The program's entry: checks the built-in URLs, builds the configuration and the application, and
// runs the event loop. Returns the process exit status.
int run(int argc, char** argv);

}  // namespace ferroway::shell
