#pragma once

// Fetching the package of an offer into memory, with progress messages for the page.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/http/http_client.h"
#include "base/result.h"
#include "integration/updater/update_offer.h"

namespace ferroway::integration::updater {

// The download commands' own arguments besides the offer and the channel.
struct DownloadArgs {
  std::optional<http::HeaderPairs> headers;  // replace the offer's pairs, sent in order
  std::optional<std::chrono::milliseconds> timeout;
};

// Reads the arguments' types (the bridge's texts); the header pairs are checked by the download.
Result<DownloadArgs> read_download_args(const nlohmann::json& args, std::string_view command);

// A progress message, as JSON text in the documented key order.
using ProgressFn = std::function<void(const std::string& message)>;

// A package (or an announced Content-Length) larger than this is refused before it fills memory.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{2} << 30;

// GETs the offer's download URL: "Started" before the first chunk, "Progress" for each chunk and
// "Finished" after the last one. Fails with the header texts, the HTTP client's text or the status text; the
// package is held in memory only. Unless the offer allows cleartext transport, its URL must be https.
Result<std::string> download_package(const UpdateOffer& offer, const DownloadArgs& args,
                                     const ProgressFn& progress, std::uint64_t max_bytes = kMaxPackageBytes,
                                     const std::atomic<bool>* cancel = nullptr);

}  // namespace ferroway::integration::updater
