#include "assets/source_hash.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

#include "base/base64.h"

namespace ferroway::codegen {

namespace {

bool iequals_at(std::string_view text, std::size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[pos + i])) != word[i]) return false;
  }
  return true;
}

std::size_t ifind(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
    if (iequals_at(text, i, word)) return i;
  }
  return std::string_view::npos;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether the start tag's attribute text names a "src" attribute (not merely contains the letters).
bool has_src_attribute(std::string_view attrs) {
  std::size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && (is_space(attrs[i]) || attrs[i] == '/')) ++i;
    const std::size_t name_start = i;
    while (i < attrs.size() && !is_space(attrs[i]) && attrs[i] != '=' && attrs[i] != '/') ++i;
    const std::string_view name = attrs.substr(name_start, i - name_start);
    if (name.size() == 3 && iequals_at(name, 0, "src")) return true;
    while (i < attrs.size() && is_space(attrs[i])) ++i;
    if (i < attrs.size() && attrs[i] == '=') {
      ++i;
      while (i < attrs.size() && is_space(attrs[i])) ++i;
      if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
        const char quote = attrs[i++];
        while (i < attrs.size() && attrs[i] != quote) ++i;
        ++i;
      } else {
        while (i < attrs.size() && !is_space(attrs[i])) ++i;
      }
    }
    if (i == name_start) ++i;
  }
  return false;
}

}  // namespace

std::string sha256_source(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return "'sha256-" + base64::encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) +
         "'";
}

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while ((pos = ifind(html, "<script", pos)) != std::string_view::npos) {
    const std::size_t after_name = pos + 7;
    if (after_name < html.size() && !is_space(html[after_name]) && html[after_name] != '>') {
      pos = after_name;  // "<scripts" or the like
      continue;
    }
    const std::size_t tag_end = html.find('>', after_name);
    if (tag_end == std::string_view::npos) break;
    const std::size_t close = ifind(html, "</script", tag_end + 1);
    if (close == std::string_view::npos) break;
    if (!has_src_attribute(html.substr(after_name, tag_end - after_name))) {
      out.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    }
    pos = close + 8;
  }
  return out;
}

}  // namespace ferroway::codegen
