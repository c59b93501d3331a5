#pragma once

// The texts a Debian-package install answers the page with.

namespace ferroway::integration::updater {

// pkexec refused or the user cancelled its authentication (pkexec's statuses 126 and 127).
inline constexpr const char* kDebAuthenticationFailed = "Authentication failed or was cancelled";
// The install helper refused the package or dpkg failed.
inline constexpr const char* kDebInstallFailed = "Failed to install .deb package";

}  // namespace ferroway::integration::updater
