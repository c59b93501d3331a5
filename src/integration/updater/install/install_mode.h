#pragma once

// How much of its interface a Windows installer shows: the "installMode" of the "windows" settings.

#include <optional>
#include <string_view>

namespace ferroway::integration::updater {

enum class InstallMode { basic_ui, quiet, passive };

// "basicUi", "quiet" or "passive"; nothing for any other text.
inline std::optional<InstallMode> parse_install_mode(std::string_view text) {
  if (text == "basicUi") return InstallMode::basic_ui;
  if (text == "quiet") return InstallMode::quiet;
  if (text == "passive") return InstallMode::passive;
  return std::nullopt;
}

}  // namespace ferroway::integration::updater
