#include "integration/deep_link/start_capture.h"

#include <algorithm>

#include "base/url/url.h"

namespace ferroway::integration {

namespace {

void add_schemes(const nlohmann::json& entry, std::vector<std::string>& schemes) {
  if (!entry.is_object()) return;
  const auto it = entry.find("schemes");
  if (it == entry.end() || !it->is_array()) return;
  for (const auto& scheme : *it) {
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  }
}

}  // namespace

std::vector<std::string> configured_schemes(const nlohmann::json& settings) {
  std::vector<std::string> schemes;
  if (!settings.is_object()) return schemes;
  const auto desktop = settings.find("desktop");
  if (desktop == settings.end()) return schemes;
  if (desktop->is_array()) {
    for (const auto& entry : *desktop) add_schemes(entry, schemes);
  } else {
    add_schemes(*desktop, schemes);
  }
  return schemes;
}

std::optional<std::string> capture_start_link(const std::optional<nlohmann::json>& settings,
                                              const std::vector<std::string>& arguments) {
  // 1. No deep-link section, nothing to capture.
  if (!settings) return std::nullopt;
  // 2. Exactly one argument after the program path.
  if (arguments.size() != 2) return std::nullopt;
  // 3. An absolute URL.
  const auto link = url::parse(arguments[1]);
  if (!link) return std::nullopt;
  // 4. Of a configured scheme (byte for byte; parsing has lower-cased it).
  const auto schemes = configured_schemes(*settings);
  if (std::find(schemes.begin(), schemes.end(), link->scheme) == schemes.end()) return std::nullopt;
  return link->href();
}

}  // namespace ferroway::integration
