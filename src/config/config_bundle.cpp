// The whole bundle: the settings of shell_config.cpp with the generated tables, the icon and the asset
// bundle. Kept apart so that the settings build without the asset bundle (Brotli).
#include "config/assets/asset_bundle.h"
#include "config/permissions/permission_table.h"
#include "config/shell_config.h"

extern "C" const std::uint8_t ferroway_default_icon_rgba[];
extern "C" const std::uint8_t ferroway_default_icon_png[];
extern "C" const std::uint64_t ferroway_default_icon_png_size;

namespace ferroway::config {

ConfigBundle build_config_bundle() {
  ConfigBundle bundle;
  bundle.config = build_shell_config();
  bundle.package = build_package_identity();
  bundle.permissions = &builtin_permission_table();
  bundle.default_window_icon = {ferroway_default_icon_rgba, 256, 256, ferroway_default_icon_png,
                                static_cast<std::size_t>(ferroway_default_icon_png_size)};
  bundle.assets = &builtin_asset_bundle();
  return bundle;
}

}  // namespace ferroway::config
