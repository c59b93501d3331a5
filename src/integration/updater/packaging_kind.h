#pragma once

// Which installer the running copy was packaged for: a marker set inside the program when it is
// packaged (the build setting FERROWAY_PACKAGE_KIND), read at each check.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferroway::integration::updater {

enum class PackagingKind { deb, rpm, appimage, app, msi, nsis, other };

PackagingKind packaging_kind_from_marker(std::string_view marker);
// The marker compiled into this program.
PackagingKind builtin_packaging_kind();

// "deb", "rpm", "appimage", "app", "msi" or "nsis"; nothing for any other marker.
std::optional<std::string_view> installer_name(PackagingKind kind);

// The operating system whose updates the kind installs: "linux", "darwin" or "windows". A copy
// without a known marker asks for the system it was built for.
std::string_view update_target(PackagingKind kind);

// The processor family the program is built for ("x86_64"), or nothing for an unsupported one.
std::optional<std::string_view> build_arch();

// The platform keys a manifest is searched for, in order: target-arch-installer (when the kind has
// an installer name), then target-arch.
std::vector<std::string> platform_candidates(std::string_view target, std::string_view arch,
                                             PackagingKind kind);

}  // namespace ferroway::integration::updater
