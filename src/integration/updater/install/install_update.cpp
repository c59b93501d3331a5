#include "integration/updater/install/install_update.h"

#include "integration/updater/install/install_texts.h"
#include "integration/updater/install/installer_command.h"
#include "integration/updater/install/installer_kind.h"
#include "integration/updater/install/package_directory.h"
#include "integration/updater/install/zip_unpack.h"

namespace ferroway::integration::updater {
namespace {

// Writes or unpacks the package into folder and names the installer to start.
Result<FoundInstaller> place_installer(const std::string& package, InstallerKind kind,
                                       const std::filesystem::path& folder, const InstallTarget& target) {
  if (kind == InstallerKind::zip_archive) {
    auto unpacked = unpack_zip(package, folder);
    if (!unpacked.ok()) return unpacked.error();
    return find_installer(folder);
  }
  const char* extension = kind == InstallerKind::setup_program ? ".exe" : ".msi";
  auto path = folder / installer_file_name(target.product_name, target.version, extension);
  auto written = write_file(path, package);
  if (!written.ok()) return written.error();
  return FoundInstaller{std::move(path), kind};
}

InstallerCommand command_for(const FoundInstaller& installer, const InstallTarget& target,
                             const InstallEnvironment& environment) {
  if (installer.kind == InstallerKind::setup_program) {
    return setup_program_command(installer.path.string(), target.mode, target.installer_args,
                                 target.program_args);
  }
  return windows_installer_command(installer.path.string(), target.mode, target.installer_args,
                                   target.program_args, environment.system_root);
}

}  // namespace

Result<void> install_update(const std::string& package, const InstallTarget& target, ShellOpen& shell_open,
                            ProcessExit& process_exit) {
  return install_update_in(current_install_environment(), package, target, shell_open, process_exit);
}

Result<void> install_update_in(const InstallEnvironment& environment, const std::string& package,
                               const InstallTarget& target, ShellOpen& shell_open,
                               ProcessExit& process_exit) {
  // 1. The kind, from the leading bytes.
  const auto kind = installer_kind(package);
  if (!kind) return Error{std::string(texts::kInvalidBinaryFormat)};

  // 2. A new package folder holding the installer.
  auto folder = create_package_directory(environment.temporary_folder, target.product_name, target.version);
  if (!folder.ok()) return folder.error();
  auto installer = place_installer(package, *kind, *folder, target);
  if (!installer.ok()) return installer.error();

  // 3. The command line, and 4. the open action.
  Result<void> started;
  if (environment.launch == InstallerLaunch::command_line) {
    const auto command = command_for(*installer, target, environment);
    started = shell_open.open_with(command.program, command.parameters);
  } else {
    started = shell_open.open(installer->path.string());
  }
  // An installer that did not start installs nothing: keep the shell running and say why.
  if (!started.ok()) return started.error();

  // 5. The installer replaces this program; end it.
  process_exit.exit(0);
  return {};  // the end is under way
}

}  // namespace ferroway::integration::updater
