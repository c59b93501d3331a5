#pragma once

#include <string>
#include <vector>

namespace ferroway::dev {

using Args = std::vector<std::string>;

struct DevCommand {
  const char* name;
  const char* usage;  // the arguments, e.g. "INPUT [BASE]"
  int (*run)(const Args& args);
};

// Subcommand files register themselves at static-initialisation time: they are linked into the
// executable directly, so the registrars are never dropped.
void register_command(const DevCommand& command);
const std::vector<DevCommand>& commands();

struct Registrar {
  explicit Registrar(const DevCommand& command) { register_command(command); }
};

}  // namespace ferroway::dev
