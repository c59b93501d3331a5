#include "config/assets/serve_local_asset.h"

#include <optional>

#include "base/url/url.h"
#include "config/assets/asset_content_type.h"
#include "config/assets/asset_path.h"
#include "config/assets/document_policy.h"
#include "config/assets/utf8_lossy.h"

namespace ferroway::config {

namespace {

struct Hit {
  std::string key;
  std::string bytes;
};

// The lookup tries, in order; an entry that fails to decompress counts as absent.
std::optional<Hit> look_up(const AssetBundle& bundle, const std::string& path) {
  for (const std::string& candidate :
       {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    std::string key = normalize_asset_key(candidate);
    if (auto bytes = get_asset(bundle, key)) return Hit{std::move(key), std::move(*bytes)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> allowed_origin(std::string_view window_start_url) {
  const auto url = url::parse(window_start_url);
  if (!url || !url->host) return std::nullopt;
  std::string origin = url->scheme + "://" + *url->host;
  if (url->port) {
    origin += ':';  // piecewise: see Url::origin
    origin += std::to_string(*url->port);
  }
  return origin;
}

AssetResponse serve_local_asset(const AssetBundle& bundle, std::string_view request_url,
                                std::string_view window_start_url, std::string_view csp) {
  // 1-2. Query and fragment play no part; a URL off the local asset origin has an empty path.
  std::string_view raw_path = asset_request_path(request_url);

  // 3. Every answer, the failure included, lets the window's own origin read it.
  AssetResponse response;
  if (auto origin = allowed_origin(window_start_url)) {
    response.headers.emplace_back("Access-Control-Allow-Origin", std::move(*origin));
  }

  // 4. One trailing "/" goes; the rest is percent-decoded; an empty path means the root document.
  if (raw_path.ends_with('/')) raw_path.remove_suffix(1);
  std::string path = percent_decode_lossy(raw_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  // 5-6. Look up; nothing found is the one failure.
  auto hit = look_up(bundle, path);
  if (!hit) {
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body = "asset not found: " + path;
    return response;
  }

  // 7. HTML documents get their policy, with fresh nonces.
  std::string body = std::move(hit->bytes);
  std::optional<std::string> policy;
  if (hit->key.ends_with(".html")) {
    body = utf8_lossy(body);
    policy = apply_document_policy(body, csp, policy_hashes(bundle, hit->key));
  }

  // 8-9. The type comes from the request path and the final bytes.
  response.headers.emplace_back("Content-Type", std::string(asset_content_type(path, body)));
  if (policy) response.headers.emplace_back("Content-Security-Policy", std::move(*policy));
  response.body = std::move(body);
  return response;
}

}  // namespace ferroway::config
