#pragma once

// The texts the opener service answers pages with.

#include <optional>
#include <string>
#include <string_view>

namespace ferroway::integration::opener_texts {

inline std::string not_allowed_url(std::string_view url, const std::optional<std::string>& with) {
  std::string text = "Not allowed to open url " + std::string(url);
  if (with) text += " with " + *with;
  return text;
}
inline std::string not_allowed_path(std::string_view path, const std::optional<std::string>& with) {
  std::string text = "Not allowed to open path " + std::string(path);
  if (with) text += " with " + *with;
  return text;
}
inline constexpr const char* kPathDoesNotExist = "path doesn't exist";
// A "with" of this value means the default handler.
inline constexpr std::string_view kInAppBrowser = "inAppBrowser";

}  // namespace ferroway::integration::opener_texts
