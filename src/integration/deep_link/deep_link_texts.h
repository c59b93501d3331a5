#pragma once

// The names and texts of the deep-link service, in one place for the code and its tests.

#include <string>
#include <string_view>

namespace ferroway::integration::deep_link_texts {

// Raised with a JSON array of absolute URL texts.
inline constexpr const char* kNewUrlEvent = "deep-link://new-url";
inline std::string invalid_scheme(std::string_view scheme) {
  return "invalid URL scheme \"" + std::string(scheme) + "\"";
}
inline constexpr const char* kNoRegistrar = "scheme registration is not available on this desktop";

}  // namespace ferroway::integration::deep_link_texts
