/*
 * Picks an asset's MIME type from its bytes first and its path's extension second, with text/html
 * as the last resort.
 */
#include "config/assets/asset_content_type.h"

#include <utility>

#include "base/content_type.h"

namespace ferroway::config {

namespace {

constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

}  // namespace

std::string_view extension_content_type(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // Without a dot the whole path is compared, so "js" alone matches; "/v1.2/readme" gives
  // "2/readme", which matches no row.
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [ext, type] : kByExtension) {
    if (ext == extension) return type;
  }
  return "text/html";
}

std::string_view asset_content_type(std::string_view path, std::string_view bytes) {
  if (path.ends_with(".svg")) return extension_content_type(path);
  const auto sniffed = sniff_content_type(bytes);
  // A text/plain result gives way to the extension: "/app.js" sniffed as plain text becomes
  // text/javascript, and an unlisted extension becomes text/html.
  if (!sniffed || *sniffed == "text/plain") return extension_content_type(path);
  return *sniffed;
}

}  // namespace ferroway::config
