#pragma once

// The command lines that start a Windows installer: the program and the one parameter string that the
// open action hands it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integration/updater/install/install_mode.h"

namespace ferroway::integration::updater {

struct InstallerCommand {
  std::string program;
  std::string parameters;
};

// Rule A: one argument for a setup program, quoted and escaped the way the C runtime's command-line
// reader undoes it; "/" also forces quotes so that a relaunch argument is never read as a switch.
std::string quote_setup_argument(std::string_view argument);

// Rule B: one argument inside the LAUNCHAPPARGS property of a Windows Installer command line.
std::string quote_installer_property_argument(std::string_view argument);

// A setup program: the mode's switches, "/UPDATE", "/ARGS", the relaunch arguments (rule A), then the
// installer arguments as they stand.
InstallerCommand setup_program_command(const std::string& setup_path, InstallMode mode,
                                       const std::vector<std::string>& installer_args,
                                       const std::vector<std::string>& program_args);

// A Windows Installer package through msiexec (under system_root when known). The package path is
// enclosed in double quotes so that a path with spaces stays one argument.
InstallerCommand windows_installer_command(const std::string& package_path, InstallMode mode,
                                           const std::vector<std::string>& installer_args,
                                           const std::vector<std::string>& program_args,
                                           const std::optional<std::string>& system_root);

}  // namespace ferroway::integration::updater
