#pragma once

// The texts the updater answers pages with. Pages see them verbatim, so code and tests share them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ferroway::integration::updater::texts {

inline constexpr std::string_view kNoEndpoints = "Updater does not have any endpoints set.";
inline constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view kUnsupportedArch =
    "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or `aarch64`.";
inline constexpr std::string_view kUnsupportedOs =
    "Unsupported OS, expected one of `linux`, `darwin` or `windows`.";
inline constexpr std::string_view kNoExtractPath = "Failed to determine updater package extract path.";
inline constexpr std::string_view kInvalidHeaderName = "invalid HTTP header name";
inline constexpr std::string_view kInvalidHeaderValue = "failed to parse header value";
inline constexpr std::string_view kUrlNotSet = "the `url` field was not set on the updater response";
inline constexpr std::string_view kSignatureNotSet =
    "the `signature` field was not set on the updater response";
// A manifest named a cleartext download URL while the insecure-transport switch is off.
inline constexpr std::string_view kInsecureDownloadUrl =
    "The update's download URL must use a secure protocol like `https`.";
inline constexpr std::string_view kNoRelease = "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view kDateFormat = "Failed to format date";
// The URL parser's descriptions (ours; the parser itself only says yes or no).
inline constexpr std::string_view kRelativeUrl = "relative URL without a base";
inline constexpr std::string_view kInvalidUrl = "invalid URL";

// A call the updater's threads could not take on.
inline std::string too_many_calls(std::size_t running) {
  return "too many updater calls are running (" + std::to_string(running) + "); try again when one has ended";
}
inline std::string no_thread(std::string_view reason) {
  return "could not start the updater call: " + std::string(reason);
}

inline std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}
inline std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}
inline std::string invalid_pub_date(std::string_view description) {
  return "invalid value for `pub_date`: " + std::string(description);
}
inline std::string platform_missing(std::string_view key) {
  return "the platform `" + std::string(key) + "` was not found in the response `platforms` object";
}
inline std::string platforms_missing(const std::vector<std::string>& keys) {
  std::string list = "[";
  for (size_t i = 0; i < keys.size(); ++i) list += (i ? ", \"" : "\"") + keys[i] + "\"";
  return "None of the fallback platforms `" + list + "]` were found in the response `platforms` object";
}
// The download's status text, backticks included.
inline std::string download_status(long status, std::string_view reason) {
  std::string text = "Download request failed with status: " + std::to_string(status);
  if (!reason.empty()) text += " " + std::string(reason);
  return "`" + text + "`";
}

}  // namespace ferroway::integration::updater::texts
