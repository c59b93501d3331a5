#pragma once

// The folder an update package is written or unpacked into, and the installer file's name there.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ferroway::integration::updater {

// Creates product + "-" + version + "-updater-" + six random letters and digits inside
// temporary_folder, owner-only; a name that exists is drawn again. Fails with the system's text.
Result<std::filesystem::path> create_package_directory(const std::filesystem::path& temporary_folder,
                                                       std::string_view product_name,
                                                       std::string_view version);

// product + "-" + version + "-installer" + extension (".exe", ".msi", ...).
std::string installer_file_name(std::string_view product_name, std::string_view version,
                                std::string_view extension);

// Writes bytes to a new file at path (an existing file is replaced). Fails with the system's text.
Result<void> write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ferroway::integration::updater
