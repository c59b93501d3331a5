// ferroway-dev: runs the shell's own code on input from the command line, for debugging and
// black-box checks. Not part of the shell, which takes no options.
#include <cstdio>
#include <string>

#include "dev_command.h"

namespace ferroway::dev {

static std::vector<DevCommand>& registry() {
  static std::vector<DevCommand> list;
  return list;
}

void register_command(const DevCommand& command) { registry().push_back(command); }
const std::vector<DevCommand>& commands() { return registry(); }

}  // namespace ferroway::dev

static void usage() {
  std::fprintf(stderr, "usage: ferroway-dev COMMAND [ARGS...]\n");
  for (const auto& c : ferroway::dev::commands()) std::fprintf(stderr, "  %s %s\n", c.name, c.usage);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 2;
  }
  const std::string name = argv[1];
  for (const auto& c : ferroway::dev::commands()) {
    if (name == c.name) return c.run(ferroway::dev::Args(argv + 2, argv + argc));
  }
  usage();
  return 2;
}
