/*
 * Fills the fixed configuration from constants and build settings, and separately runs a bundle
 * builder on a thread with a large stack. The calling thread blocks until the builder ends, so the
 * job record can live on the caller's stack and needs no lock. An exception in the builder becomes
 * an error result instead of ending the process. Service settings go into one JSON object keyed by
 * service name, and service_settings looks them up by the same names.
 */
#include "config/shell_config.h"

#include <pthread.h>

#include <cstdio>
#include <exception>

#include "config/application_identity.h"
#include "config/build_settings.h"
#include "config/csp.h"

namespace ferroway::config {

namespace {

constexpr const char* kProductName = "Ferroway";
constexpr const char* kVersion = "0.1.0";
constexpr const char* kIdentifier = kApplicationIdentifier;
constexpr size_t kBuildThreadStack = 8 * 1024 * 1024;

}  // namespace

ShellConfig build_shell_config() {
  ShellConfig config;
  config.identity = {kProductName, kVersion, kIdentifier, std::nullopt};

  config.security.content_security_policy = content_security_policy();
  config.security.bridge_mode = "plain";
  config.security.capabilities = {"default"};

  // The development server URL is a constant that parses by construction.
  config.build.dev_url = *url::parse("http://localhost:5173/");
  config.build.frontend_dist = "../dist";

  config.bundle.icons = {"icons/ferroway/32x32.png", "icons/ferroway/128x128.png",
                         "icons/ferroway/128x128@2x.png", "icons/ferroway/icon.icns",
                         "icons/ferroway/icon.ico"};

  config.plugins = nlohmann::json::object();
  // The braces nest as objects, giving {"desktop": {"schemes": ["ferroway"]}}; json::array states
  // outright that the innermost list is an array.
  config.plugins["deep-link"] = {{"desktop", {{"schemes", nlohmann::json::array({"ferroway"})}}}};
  config.plugins["updater"] = {
      {"endpoints", nlohmann::json::array({std::string("https://") + build::kUpdateHost +
                                           "/desktop/updates/{{target}}/{{current_version}}"})},
      {"pubkey", build::kUpdatePublicKey}};
  return config;
}

PackageIdentity build_package_identity() {
  // The version text is a constant that parses by construction.
  return {kProductName, *parse_semver(kVersion), "Balvek", "Ferroway desktop thin shell", "ferroway"};
}

namespace {

struct BuildJob {
  ConfigBundle (*build)();
  std::optional<ConfigBundle> bundle;
};

void* build_on_thread(void* arg) {
  auto* job = static_cast<BuildJob*>(arg);
  // An exception that left a thread's start function would end the process, so it stops here.
  try {
    job->bundle = job->build();
  } catch (...) {
    // Leaves the bundle empty: the caller reports the abnormal end.
  }
  return nullptr;
}

}  // namespace

Result<ConfigBundle> build_config_bundle_on_thread(ConfigBundle (*build)()) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return Error{kThreadStartFailed};
  if (pthread_attr_setstacksize(&attr, kBuildThreadStack) != 0) {
    pthread_attr_destroy(&attr);
    return Error{kThreadStartFailed};  // the thread would run on a default stack, which may be too small
  }
  BuildJob job{build, std::nullopt};
  pthread_t thread;
  const int started = pthread_create(&thread, &attr, build_on_thread, &job);
  pthread_attr_destroy(&attr);
  if (started != 0) return Error{kThreadStartFailed};
  // The thread writes into job on this stack frame, so once it has started nothing may return
  // before this join.
  pthread_join(thread, nullptr);
  if (!job.bundle) return Error{kConfigThreadFailed};
  return std::move(*job.bundle);
}

std::optional<nlohmann::json> service_settings(const ShellConfig& config, std::string_view service) {
  const auto it = config.plugins.find(std::string(service));
  // A key whose value is null still counts as present and gives a JSON null, not an empty
  // optional.
  if (it == config.plugins.end()) return std::nullopt;
  return *it;
}

}  // namespace ferroway::config
