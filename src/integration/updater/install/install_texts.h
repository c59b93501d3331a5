#pragma once

// The texts a failed install rejects with. Pages see them verbatim; the install steps, the developer
// tool and the tests share them. File-system failures carry the operating system's own text.

#include <string>
#include <string_view>

namespace ferroway::integration::updater::texts {

inline constexpr std::string_view kInvalidBinaryFormat = "invalid updater binary format";
inline constexpr std::string_view kInstallerNotFound =
    "binary for the current target not found in the archive";

// The zip reader's texts.
inline std::string invalid_zip(std::string_view detail) {
  return "invalid Zip archive: " + std::string(detail);
}
inline std::string unsupported_zip(std::string_view detail) {
  return "unsupported Zip archive: " + std::string(detail);
}
inline constexpr std::string_view kZipFileNotFound = "specified file not found in archive";
inline constexpr std::string_view kZipBadPassword = "provided password is incorrect";
inline constexpr std::string_view kZipIoError = "i/o error";

// Details within the zip texts.
inline constexpr std::string_view kZipCompressed = "Compression method not supported";
inline constexpr std::string_view kZipEncrypted = "Password required to decrypt file";
inline constexpr std::string_view kZipBadPath = "Invalid file path";

}  // namespace ferroway::integration::updater::texts
