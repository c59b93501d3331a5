#pragma once

// Turning a request URL of the local asset origin into lookup keys.

#include <string>
#include <string_view>

namespace ferroway::config {

// The request's path below the local asset origin, with query and fragment cut off; empty when the
// URL is not on that origin.
std::string_view asset_request_path(std::string_view request_url);

// Percent-decodes text; "%" not followed by two hex digits stays as it is. Bytes that do not form
// UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// "\" separates like "/", empty and "." components drop out, ".." stays as it is (never resolved).
std::string normalize_asset_key(std::string_view path);

}  // namespace ferroway::config
