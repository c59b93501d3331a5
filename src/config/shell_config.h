#pragma once

// The built-in, immutable configuration: built once at start on a thread with an 8 MiB stack, then
// read from any thread without locks.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/semver.h"
#include "base/url/url.h"

namespace ferroway::config {

struct ShellIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::optional<std::string> main_binary_name;
};

struct WindowConfig {
  std::string label;
};

struct AppSection {
  std::vector<WindowConfig> windows;  // none: the main window is created in code
  bool has_tray_icon = false;
  bool global_page_api = false;
};

struct SecuritySection {
  std::string content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool disable_asset_csp_modification = false;
  bool file_asset_scheme = false;
  std::string bridge_mode;  // "plain": no isolation frame
  std::vector<std::string> capabilities;
  std::vector<std::pair<std::string, std::string>> extra_headers;
};

struct BuildSection {
  url::Url dev_url;
  std::string frontend_dist;
};

struct BundleSection {
  std::vector<std::string> icons;
};

struct ShellConfig {
  ShellIdentity identity;
  AppSection app;
  SecuritySection security;
  BuildSection build;
  BundleSection bundle;
  nlohmann::json plugins;  // service name -> that service's settings
};

struct PackageIdentity {
  std::string name;
  Semver version;
  std::string authors;
  std::string description;
  std::string short_name;
};

struct Icon {
  const std::uint8_t* rgba = nullptr;  // in the program image, not copied
  int width = 0;
  int height = 0;
  const std::uint8_t* png = nullptr;  // the same image as a PNG file, also in the program image
  std::size_t png_size = 0;
};

class PermissionTable;
struct AssetBundle;

struct ConfigBundle {
  ShellConfig config;
  PackageIdentity package;
  Icon default_window_icon;
  const PermissionTable* permissions = nullptr;
  const AssetBundle* assets = nullptr;
};

ShellConfig build_shell_config();
PackageIdentity build_package_identity();
ConfigBundle build_config_bundle();

inline constexpr const char* kThreadStartFailed = "unable to create thread with 8MiB stack";
// The one-line message, and exit status 101, when the building thread ends abnormally.
inline constexpr const char* kConfigThreadFailed = "the generated configuration failed during its creation";
inline constexpr int kConfigThreadFailedStatus = 101;

// Builds the bundle on a thread of its own with an 8 MiB stack and waits for it. Fails with
// "unable to create thread with 8MiB stack" when the thread cannot be started.
Result<ConfigBundle> build_config_bundle_on_thread(ConfigBundle (*build)() = build_config_bundle);

// A service's value from the plug-in section, or nothing when the section has no key of that name.
std::optional<nlohmann::json> service_settings(const ShellConfig& config, std::string_view service);

}  // namespace ferroway::config
