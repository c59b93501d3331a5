/*
 * Pins the values built into the shell: its identity, security settings, plugin sections and
 * package data. The configuration and the package identity are built directly by the tests, while
 * the complete bundle, with icon, permissions and assets, is built on a separate thread and comes
 * back as a Result. The last test replaces the builder with one that throws, to see that failure
 * on that thread reaches the caller as an error.
 */
#include "config/shell_config.h"

#include <gtest/gtest.h>

#include "config/build_settings.h"

namespace ferroway::config {
namespace {

TEST(ShellConfig, BuiltInValues) {
  const ShellConfig config = build_shell_config();
  EXPECT_EQ(config.identity.product_name, "Ferroway");
  EXPECT_EQ(config.identity.version, "0.1.0");
  EXPECT_EQ(config.identity.identifier, "com.balvek.ferroway");
  EXPECT_FALSE(config.identity.main_binary_name);
  EXPECT_TRUE(config.app.windows.empty());
  EXPECT_FALSE(config.app.has_tray_icon);
  EXPECT_FALSE(config.app.global_page_api);
  EXPECT_EQ(config.security.capabilities, std::vector<std::string>{"default"});
  EXPECT_EQ(config.security.bridge_mode, "plain");
  EXPECT_EQ(config.build.dev_url.href(), "http://localhost:5173/");
  EXPECT_EQ(config.build.frontend_dist, "../dist");
  EXPECT_EQ(config.bundle.icons.size(), 5u);
  EXPECT_EQ(config.bundle.icons.front(), "icons/ferroway/32x32.png");
}

TEST(ShellConfig, PluginSection) {
  const ShellConfig config = build_shell_config();
  EXPECT_EQ(config.plugins.size(), 2u);
  // Both sides are compared as parsed JSON, so spacing and key order do not matter.
  EXPECT_EQ(service_settings(config, "deep-link"),
            nlohmann::json::parse(R"({"desktop":{"schemes":["ferroway"]}})"));
  const auto updater = service_settings(config, "updater");
  // The settings are optional and are dereferenced below, so the test must stop here if the
  // section is absent.
  ASSERT_TRUE(updater);
  // The template keeps its placeholders; the update step fills them per request.
  EXPECT_EQ((*updater)["endpoints"],
            nlohmann::json::array({std::string("https://") + build::kUpdateHost +
                                   "/desktop/updates/{{target}}/{{current_version}}"}));
  EXPECT_EQ((*updater)["pubkey"], build::kUpdatePublicKey);
  // Services without a key run on their defaults.
  for (const char* name : {"opener", "notification", "global-shortcut", "Updater", ""}) {
    // "Updater" finds nothing although "updater" exists: the lookup is case-sensitive. The empty
    // name is simply an unknown one.
    EXPECT_FALSE(service_settings(config, name)) << name;
  }
}

TEST(ShellConfig, PackageIdentity) {
  const PackageIdentity package = build_package_identity();
  EXPECT_EQ(package.name, "Ferroway");
  EXPECT_EQ(to_string(package.version), "0.1.0");
  EXPECT_EQ(package.version.minor, 1u);
  EXPECT_TRUE(package.version.pre.empty() && package.version.build.empty());
  EXPECT_EQ(package.authors, "Balvek");
  EXPECT_EQ(package.description, "Ferroway desktop thin shell");
  EXPECT_EQ(package.description.size(), 27u);
  EXPECT_EQ(package.short_name, "ferroway");
}

TEST(ShellConfig, BundleBuildsOnItsOwnThreadWithTheIcon) {
  const Result<ConfigBundle> bundle = build_config_bundle_on_thread();
  // The bundle is read through the Result from here on, which needs it to hold a value.
  ASSERT_TRUE(bundle.ok()) << bundle.error().message;
  const Icon& icon = bundle->default_window_icon;
  // The pixel checks below read through this pointer, so a null one has to end the test.
  ASSERT_NE(icon.rgba, nullptr);
  EXPECT_EQ(icon.width, 256);
  EXPECT_EQ(icon.height, 256);
  // The mark is opaque in the middle and transparent in the corners.
  const auto alpha = [&](int x, int y) { return icon.rgba[(y * 256 + x) * 4 + 3]; };
  // Pixels are stored row by row with four bytes each, alpha last: (128, 128) is read at (128 *
  // 256 + 128) * 4 + 3 = 131587.
  EXPECT_EQ(alpha(128, 128), 255);
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_NE(bundle->permissions, nullptr);
  EXPECT_NE(bundle->assets, nullptr);
  EXPECT_TRUE(bundle->config.security.content_security_policy.starts_with("default-src 'self'"));
}

}  // namespace
}  // namespace ferroway::config

namespace ferroway::config {
namespace {

// Has the builder's signature but never returns. An exception that escaped a thread's function
// would end the process, so it has to be caught on the building thread.
ConfigBundle failing_build() {
  throw std::runtime_error("broken");
}

TEST(ShellConfig, AbnormalEndOfTheBuildingThreadIsReported) {
  const Result<ConfigBundle> bundle = build_config_bundle_on_thread(failing_build);
  ASSERT_FALSE(bundle.ok());
  // The caller gets the fixed message; the exception's own text, "broken", is not what it compares
  // equal to.
  EXPECT_EQ(bundle.error().message, kConfigThreadFailed);
}

}  // namespace
}  // namespace ferroway::config
