#pragma once

// Installing an update packaged as a Debian package: the verified package is written to a new package
// directory, installed by dpkg with pkexec's elevation, and the installed shell is started again once
// this one has ended (a copy started while this one runs would find Control+K taken and give up).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "integration/os/process_exit.h"
#include "integration/os/process_runner.h"

namespace ferroway::integration::updater {

// Where the package puts the program.
inline constexpr const char* kInstalledProgram = "/usr/bin/ferroway";

struct DebInstallTarget {
  std::string product_name;               // names the package directory and file
  std::string version;                    // the offered version, in normal form
  std::vector<std::string> program_args;  // this program's own arguments, without the program path
  std::string installed_program = kInstalledProgram;  // started again after a successful install
  std::optional<int> started_after;  // the process whose end the new copy waits for; this one by default
};

// The argument vector that starts program with args once the process pid has ended (a zombie counts
// as ended), or after a minute at the most.
std::vector<std::string> relaunch_command(const std::string& program, const std::vector<std::string>& args,
                                          int pid);

// The argument vector that installs the package at package_path.
std::vector<std::string> deb_install_command(const std::string& package_path);

// Writes the package bytes as product + "-" + version + "-installer.deb" into a new package directory
// (product + "-" + version + "-updater-" + six random letters and digits) in the temporary folder;
// answers the file's path, or the system's text.
Result<std::filesystem::path> write_deb_package(const std::string& package, const DebInstallTarget& target);

// Writes the package, runs the install command, and on success starts target.installed_program with
// target.program_args (once this process has ended) and ends this process with status 0 through exit (whether
// or not that start worked: the program on disk is already the new one). A failure answers its text and
// leaves the shell running; the package directory stays.
Result<void> install_deb_update(const std::string& package, const DebInstallTarget& target,
                                ProcessRunner& runner, ProcessExit& exit);

}  // namespace ferroway::integration::updater
