#include "integration/updater/deb/deb_install.h"

#include <unistd.h>

#include "integration/updater/deb/deb_texts.h"
#include "integration/updater/install/install_environment.h"
#include "integration/updater/install/package_directory.h"

namespace ferroway::integration::updater {
namespace {

// pkexec's own statuses: 126 when the authentication dialog was dismissed, 127 when authorisation was
// refused or could not be obtained. Any other failing status is dpkg's.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

}  // namespace

std::vector<std::string> deb_install_command(const std::string& package_path) {
  return {"pkexec", "dpkg", "-i", package_path};
}

std::vector<std::string> relaunch_command(const std::string& program, const std::vector<std::string>& args,
                                          int pid) {
  // The arguments go to the script as its own positional parameters, never into its text.
  static constexpr const char* kWaitThenStart =
      "n=0; while [ \"$n\" -lt 600 ] && [ -r \"/proc/$1/stat\" ] && "
      "! grep -qs '^[0-9]* (.*) Z ' \"/proc/$1/stat\"; do sleep 0.1; n=$((n + 1)); done; shift; exec \"$@\"";
  std::vector<std::string> command{"/bin/sh",           "-c",   kWaitThenStart, "ferroway-relaunch",
                                   std::to_string(pid), program};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

Result<std::filesystem::path> write_deb_package(const std::string& package, const DebInstallTarget& target) {
  auto directory = create_package_directory(temporary_folder(), target.product_name, target.version);
  if (!directory) return directory.error();
  const auto file = *directory / installer_file_name(target.product_name, target.version, ".deb");
  if (auto written = write_file(file, package); !written) return written.error();
  return file;
}

Result<void> install_deb_update(const std::string& package, const DebInstallTarget& target,
                                ProcessRunner& runner, ProcessExit& exit) {
  // 1. The package on disk, where dpkg can read it.
  auto file = write_deb_package(package, target);
  if (!file) return file.error();

  // 2. dpkg under pkexec; the status tells refused authentication from a failed install.
  auto status = runner.run(deb_install_command(file->string()));
  if (!status) return status.error();
  if (*status == kPkexecDismissed || *status == kPkexecNotAuthorized) return Error{kDebAuthenticationFailed};
  if (*status != 0) return Error{kDebInstallFailed};

  // 3. The installed shell again, with this one's arguments, once this one has ended; then this one ends.
  (void)runner.start(relaunch_command(target.installed_program, target.program_args,
                                      target.started_after.value_or(static_cast<int>(getpid()))));
  exit.exit(0);
  return {};  // not reached: the compiler does not carry [[noreturn]] through the virtual call
}

}  // namespace ferroway::integration::updater
