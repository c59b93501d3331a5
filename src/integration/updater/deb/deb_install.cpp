#include "integration/updater/deb/deb_install.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "integration/updater/deb/deb_texts.h"

namespace ferroway::integration::updater {
namespace {

namespace fs = std::filesystem;

// pkexec's own statuses: 126 when the authentication dialog was dismissed, 127 when authorisation was
// refused or could not be obtained. Any other failing status is dpkg's.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

Error system_error_text(int error) {
  return Error{std::generic_category().message(error)};
}

// mkdtemp draws the six characters from A-Z, a-z and 0-9 and draws again when the name exists,
// creating the directory readable by this user only.
Result<fs::path> create_package_directory(const DebInstallTarget& target) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) return Error{error.message()};
  std::string pattern = (temp / (target.product_name + "-" + target.version + "-updater-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return system_error_text(errno);
  return fs::path(pattern);
}

}  // namespace

std::vector<std::string> deb_install_command(const std::string& package_path) {
  return {"pkexec", "dpkg", "-i", package_path};
}

Result<fs::path> write_deb_package(const std::string& package, const DebInstallTarget& target) {
  auto directory = create_package_directory(target);
  if (!directory) return directory.error();
  const fs::path file = *directory / (target.product_name + "-" + target.version + "-installer.deb");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return system_error_text(errno);
  out.write(package.data(), static_cast<std::streamsize>(package.size()));
  out.close();
  if (!out) return system_error_text(errno ? errno : EIO);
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

  // 3. The installed shell again, with this one's arguments; then this one ends.
  std::vector<std::string> relaunch{target.installed_program};
  relaunch.insert(relaunch.end(), target.program_args.begin(), target.program_args.end());
  (void)runner.start(relaunch);
  exit.exit(0);
  return {};  // not reached: the compiler does not carry [[noreturn]] through the virtual call
}

}  // namespace ferroway::integration::updater
