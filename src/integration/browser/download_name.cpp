#include "integration/browser/download_name.h"

#include <algorithm>

#include "base/utf8.h"

namespace ferroway::integration {
namespace {

constexpr std::size_t kMaxKeptExtensionBytes = 20;

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

// The length of the invisible format control at text[at] that can make a name display as another
// ("report", U+202E, "fdp.exe" shows as "reportexe.pdf"): the zero-width marks U+200B-U+200F, the
// embeddings and overrides U+202A-U+202E and the isolates U+2066-U+2069, each three bytes in UTF-8.
// 0 for anything else.
std::size_t format_control_length(std::string_view text, std::size_t at) {
  if (at + 2 >= text.size() || static_cast<unsigned char>(text[at]) != 0xe2) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  const auto third = static_cast<unsigned char>(text[at + 2]);
  const bool zero_width = second == 0x80 && third >= 0x8b && third <= 0x8f;
  const bool embedding = second == 0x80 && third >= 0xaa && third <= 0xae;
  const bool isolate = second == 0x81 && third >= 0xa6 && third <= 0xa9;
  return zero_width || embedding || isolate ? 3 : 0;
}

// Drops C0 controls, DEL, the C1 controls and the direction and zero-width format controls.
std::string without_controls(std::string_view text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    if (const auto length = std::max(control_character_length(text, i), format_control_length(text, i));
        length != 0) {
      i += length;
    } else {
      kept.push_back(text[i++]);
    }
  }
  return kept;
}

// Where the extension starts ("archive.tar.gz" keeps ".tar.gz" together), or npos.
std::size_t extension_start(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::string::npos;
  constexpr std::string_view kTar = ".tar";
  if (dot >= kTar.size() + 1 && name.compare(dot - kTar.size(), kTar.size(), kTar) == 0) {
    return dot - kTar.size();
  }
  return dot;
}

}  // namespace

std::string plain_file_name(std::string_view suggested) {
  // 1. Only the last component: a name never names a folder.
  if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
    suggested.remove_prefix(slash + 1);
  }
  // 2. No control characters; text that is not UTF-8 keeps its ASCII only.
  std::string name = without_controls(suggested);
  if (!is_utf8(name)) {
    std::string ascii;
    for (const char c : name) {
      if (static_cast<unsigned char>(c) < 0x80) ascii.push_back(c);
    }
    name = std::move(ascii);
  }
  // 3. No leading dots (hidden files, "." and ".."), no white space at either end.
  const auto start = name.find_first_not_of(". \t");
  name = start == std::string::npos ? std::string() : name.substr(start);
  while (!name.empty() && is_space(name.back())) name.pop_back();
  if (name.empty()) return kFallbackDownloadName;
  // 4. Cut to size, keeping a short extension.
  if (name.size() <= kMaxDownloadNameBytes) return name;
  const auto ext_at = extension_start(name);
  const std::string extension = ext_at != std::string::npos && name.size() - ext_at <= kMaxKeptExtensionBytes
                                    ? name.substr(ext_at)
                                    : "";
  const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
  return std::string(utf8_prefix(stem, kMaxDownloadNameBytes - extension.size())) + extension;
}

std::string numbered_name(const std::string& name, int n) {
  if (n == 0) return name;
  const std::string mark = " (" + std::to_string(n) + ")";
  const auto ext_at = extension_start(name);
  if (ext_at == std::string::npos) return name + mark;
  return name.substr(0, ext_at) + mark + name.substr(ext_at);
}

}  // namespace ferroway::integration
