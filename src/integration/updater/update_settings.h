#pragma once

// The "updater" settings, read once when the service starts.

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url/url.h"
#include "integration/updater/install/install_mode.h"

namespace ferroway::integration::updater {

struct WindowsSettings {
  InstallMode install_mode = InstallMode::passive;
  std::vector<std::string> installer_args;
};

struct TransportSwitches {
  bool insecure_transport = false;        // endpoints need not be https
  bool accept_invalid_certs = false;      // any server certificate is accepted
  bool accept_invalid_hostnames = false;  // certificates need not name the server
};

struct UpdateSettings {
  // Held parsed: braces in paths are percent-encoded ("%7B%7Btarget%7D%7D"), those in queries kept.
  std::vector<url::Url> endpoints;
  std::string pubkey;
  WindowsSettings windows;
  TransportSwitches transport;
  // Set when the service ends: transfers still running give up instead of holding its threads.
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

// Reads the section (absent: no endpoints, no key) and checks that every endpoint is https unless
// the insecure-transport switch is set. Fails with the reader's description or the insecure-endpoint
// text.
Result<UpdateSettings> read_update_settings(const std::optional<nlohmann::json>& section);

// Parses an absolute URL; the failure names what is wrong ("relative URL without a base").
Result<url::Url> parse_absolute_url(std::string_view text);

}  // namespace ferroway::integration::updater
