/*
 * Turns the marker set at packaging into a PackagingKind and derives from it, and from the
 * compiler's target macros, the strings that choose an update. The operating system follows the
 * kind when it is known, the processor always follows the build, and platform_candidates joins
 * both into lookup keys.
 */
#include "integration/updater/packaging_kind.h"

#include "config/package_kind.h"

namespace ferroway::integration::updater {

// Matching is exact and case-sensitive: "DEB" or an empty marker gives other.
PackagingKind packaging_kind_from_marker(std::string_view marker) {
  if (marker == "deb") return PackagingKind::deb;
  if (marker == "rpm") return PackagingKind::rpm;
  if (marker == "appimage") return PackagingKind::appimage;
  if (marker == "app") return PackagingKind::app;
  if (marker == "msi") return PackagingKind::msi;
  if (marker == "nsis") return PackagingKind::nsis;
  return PackagingKind::other;
}

PackagingKind builtin_packaging_kind() {
  return packaging_kind_from_marker(build::package_kind());
}

std::optional<std::string_view> installer_name(PackagingKind kind) {
  switch (kind) {
    case PackagingKind::deb:
      return "deb";
    case PackagingKind::rpm:
      return "rpm";
    case PackagingKind::appimage:
      return "appimage";
    case PackagingKind::app:
      return "app";
    case PackagingKind::msi:
      return "msi";
    case PackagingKind::nsis:
      return "nsis";
    case PackagingKind::other:
      return std::nullopt;
  }
  // The switch has no default, so a compiler can warn about a kind left out; this return covers
  // values outside the enumerators.
  return std::nullopt;
}

std::string_view update_target(PackagingKind kind) {
  switch (kind) {
    case PackagingKind::deb:
    case PackagingKind::rpm:
    case PackagingKind::appimage:
      return "linux";
    case PackagingKind::app:
      return "darwin";
    case PackagingKind::msi:
    case PackagingKind::nsis:
      return "windows";
    case PackagingKind::other:
      // Leaves the switch for the build's own system below, as this kind names none.
      break;
  }
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

std::optional<std::string_view> build_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
  return "i686";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__arm__) || defined(_M_ARM)
  return "armv7";
#else
  return std::nullopt;
#endif
}

std::vector<std::string> platform_candidates(std::string_view target, std::string_view arch,
                                             PackagingKind kind) {
  const std::string base = std::string(target) + "-" + std::string(arch);
  std::vector<std::string> keys;
  // The more specific key goes first because order is preference: linux, x86_64 and deb give
  // "linux-x86_64-deb", then "linux-x86_64"; with other, only the second.
  if (const auto name = installer_name(kind)) keys.push_back(base + "-" + std::string(*name));
  keys.push_back(base);
  return keys;
}

}  // namespace ferroway::integration::updater
