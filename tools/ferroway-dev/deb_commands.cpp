// Subcommands over the Debian-package install step.
#include <cstdio>

#include "dev_command.h"
#include "integration/updater/deb/deb_install.h"

namespace ferroway::dev {
namespace {

// deb-install-command PACKAGE_PATH: the argument vector that installs the package, one per line.
int deb_install_command(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: deb-install-command PACKAGE_PATH\n");
    return 2;
  }
  for (const auto& arg : integration::updater::deb_install_command(args[0])) std::printf("%s\n", arg.c_str());
  return 0;
}

Registrar deb_install_reg{{"deb-install-command", "PACKAGE_PATH", &deb_install_command}};

}  // namespace
}  // namespace ferroway::dev
