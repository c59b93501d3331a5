#pragma once

// What kind of installer a package is, told from its first bytes.

#include <optional>
#include <string_view>

namespace ferroway::integration::updater {

enum class InstallerKind { zip_archive, setup_program, windows_installer };

// Nothing when the package is none of the three.
std::optional<InstallerKind> installer_kind(std::string_view package);

}  // namespace ferroway::integration::updater
