#pragma once

// Unpacking an update archive into its package folder, and finding the installer it carries.

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "integration/updater/install/installer_kind.h"

namespace ferroway::integration::updater {

// Unpacks every entry of the zip archive in package into folder. Only stored (uncompressed),
// unencrypted entries whose paths stay inside folder are accepted; every entry is checked before
// anything is written, so a refused archive writes nothing. Fails with the zip texts of install_texts.h.
Result<void> unpack_zip(std::string_view package, const std::filesystem::path& folder);

struct FoundInstaller {
  std::filesystem::path path;
  InstallerKind kind;  // setup_program or windows_installer
};

// The first top-level entry of folder, in the order the file system lists them, whose extension is
// exactly "exe" or "msi" (case-sensitive). Fails with the not-found text.
Result<FoundInstaller> find_installer(const std::filesystem::path& folder);

}  // namespace ferroway::integration::updater
