#pragma once

// The update check: ask each endpoint in turn for a release manifest, decide whether it offers a newer
// release, and choose the entry for this platform.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/http_client.h"
#include "base/result.h"
#include "base/semver.h"
#include "integration/updater/packaging_kind.h"
#include "integration/updater/update_offer.h"
#include "integration/updater/update_settings.h"

namespace ferroway::integration::updater {

// The check's arguments as a page sends them.
struct CheckArgs {
  // As read: the pairs the page sent. Once settled: valid pairs, a later pair of the same name having
  // replaced an earlier one.
  http::HeaderPairs headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;  // as read: the page's text; once settled: the serialised URL
  std::optional<std::string> target;
  bool allow_downgrades = false;
};

// What the check knows of the running program.
struct ProgramInfo {
  Semver version;
  std::string product_name;
  PackagingKind packaging = PackagingKind::other;
  std::vector<std::string> args;  // its command-line arguments, without its path
};

inline constexpr std::string_view kCheckCommand = "check";
// The update service's product token, sent as User-Agent with every request.
inline constexpr std::string_view kUserAgent = "ferroway-updater/1.0";
// A request of the update service to url: its product token, the page's headers, time-out and proxy,
// and the settings' transport switches (redirects stay on https unless cleartext is allowed); cancel,
// when given, ends it early.
http::Request updater_request(std::string url, http::HeaderPairs headers,
                              std::optional<std::chrono::milliseconds> timeout,
                              std::optional<std::string> proxy, const TransportSwitches& transport,
                              const std::atomic<bool>* cancel = nullptr);
// A manifest larger than this is refused rather than read into memory.
inline constexpr std::size_t kMaxManifestBytes = 16u << 20;

// Reads the arguments' types; refusals carry the bridge's texts. Headers and proxy are judged later,
// by settle_check_args, once the check has found what it checks first (its endpoints).
Result<CheckArgs> read_check_args(const nlohmann::json& args);

// Checks the header pairs and merges repeated names, and parses the proxy: the header and URL texts.
Result<CheckArgs> settle_check_args(CheckArgs args);

// Checks the header pairs: "invalid HTTP header name" or "failed to parse header value".
Result<void> validate_headers(const http::HeaderPairs& headers);

// The program this process runs: its version and name from the configuration, its arguments from the
// system.
ProgramInfo running_program(const std::string& version, const std::string& product_name);

// Fills the placeholders of a parsed endpoint, both the percent-encoded and the plain form.
std::string fill_endpoint(const url::Url& endpoint, const Semver& current, std::string_view target,
                          std::string_view arch, PackagingKind packaging);

// One check; its arguments are settled after the endpoints, processor and program path are known.
// Nothing when no newer release is offered.
Result<std::optional<UpdateOffer>> check_for_update(const UpdateSettings& settings, const CheckArgs& args,
                                                    const ProgramInfo& program);

}  // namespace ferroway::integration::updater
