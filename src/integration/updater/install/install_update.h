#pragma once

// Installing a verified update package: written (or unpacked) into a new package folder in the
// temporary folder, its installer started through the open action, then the shell ends.

#include <string>
#include <vector>

#include "base/result.h"
#include "integration/os/process_exit.h"
#include "integration/os/shell_open.h"
#include "integration/updater/install/install_environment.h"
#include "integration/updater/install/install_mode.h"

namespace ferroway::integration::updater {

struct InstallTarget {
  std::string product_name;
  std::string version;  // the offered version
  InstallMode mode;
  std::vector<std::string> installer_args;  // "installerArgs" of the "windows" settings
  std::vector<std::string> program_args;    // this program's own arguments, without its path
};

// On success the installer has started and process_exit ends the program with status 0: the call does
// not return. On failure (unrecognised package, file system, archive, or an installer the open action
// could not start) it returns the failure's text and the shell keeps running; files already written
// stay.
Result<void> install_update(const std::string& package, const InstallTarget& target, ShellOpen& shell_open,
                            ProcessExit& process_exit);

// The same in a given environment (tests, and the developer tool, choose the folder and the launch).
Result<void> install_update_in(const InstallEnvironment& environment, const std::string& package,
                               const InstallTarget& target, ShellOpen& shell_open, ProcessExit& process_exit);

}  // namespace ferroway::integration::updater
