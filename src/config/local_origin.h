#pragma once

// The shell's local asset origin: where the compiled-in bundle is served, and the only origin the
// built-in permission table grants commands to.

namespace ferroway::config {

inline constexpr const char* kLocalAssetScheme = "fwlocal";
inline constexpr const char* kLocalAssetHost = "localhost";
inline constexpr const char* kLocalAssetOrigin = "fwlocal://localhost";

}  // namespace ferroway::config
