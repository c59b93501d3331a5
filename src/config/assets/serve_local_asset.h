#pragma once

// Answers a request for the local asset origin from the asset bundle.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/assets/asset_bundle.h"

namespace ferroway::config {

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::string body;
};

// window_start_url fixes "Access-Control-Allow-Origin"; csp is the policy text applied to HTML
// documents.
AssetResponse serve_local_asset(const AssetBundle& bundle, std::string_view request_url,
                                std::string_view window_start_url, std::string_view csp);

// The origin a window's start URL grants: scheme "://" host, ":" port when explicit; nothing when it
// has no host (no known window, or an opaque start), so the header is left out: "null" would let
// every opaque origin (sandboxed frames, data: documents) read the answer.
std::optional<std::string> allowed_origin(std::string_view window_start_url);

}  // namespace ferroway::config
