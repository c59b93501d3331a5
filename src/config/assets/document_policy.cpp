#include "config/assets/document_policy.h"

#include <sodium.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

namespace ferroway::config {

namespace {

using Directives = std::vector<std::pair<std::string, std::vector<std::string>>>;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// A directive given twice keeps its last list (in the place of the first).
Directives parse_policy(std::string_view csp) {
  Directives out;
  std::size_t start = 0;
  while (start <= csp.size()) {
    std::size_t end = csp.find(';', start);
    if (end == std::string_view::npos) end = csp.size();
    const auto words = split_words(csp.substr(start, end - start));
    if (!words.empty()) {
      std::vector<std::string> sources(words.begin() + 1, words.end());
      auto it = out.begin();
      while (it != out.end() && it->first != words[0]) ++it;
      if (it == out.end()) {
        out.emplace_back(std::string(words[0]), std::move(sources));
      } else {
        it->second = std::move(sources);
      }
    }
    start = end + 1;
  }
  return out;
}

std::vector<std::string>& directive(Directives& directives, std::string_view name) {
  for (auto& [key, sources] : directives) {
    if (key == name) return sources;
  }
  return directives.emplace_back(std::string(name), std::vector<std::string>{}).second;
}

std::uint64_t random_u64() {
  std::uint64_t n = 0;
  auto* out = reinterpret_cast<unsigned char*>(&n);
  std::size_t got = 0;
  while (got < sizeof n) {
    const ssize_t r = getrandom(out + got, sizeof n - got, 0);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r < 0 && errno != EINTR) {
      randombytes_buf(out, sizeof n);  // no getrandom(2): libsodium reads the device instead
      return n;
    }
  }
  return n;
}

// Each occurrence gets its own nonce, drawn in document order.
std::vector<std::string> fill_nonces(std::string& html, std::string_view placeholder) {
  std::vector<std::string> nonces;
  std::size_t pos = html.find(placeholder);
  if (pos == std::string::npos) return nonces;
  std::string out;
  out.reserve(html.size());
  std::size_t done = 0;
  while (pos != std::string::npos) {
    nonces.push_back(std::to_string(random_u64()));
    out.append(html, done, pos - done);
    out += nonces.back();
    done = pos + placeholder.size();
    pos = html.find(placeholder, done);
  }
  out.append(html, done);
  html = std::move(out);
  return nonces;
}

void complete(Directives& directives, std::string_view name, const std::vector<std::string>& nonces,
              std::span<const std::string_view> hashes) {
  if (nonces.empty() && hashes.empty()) return;
  auto& sources = directive(directives, name);
  bool has_self = false;
  for (const auto& s : sources) has_self = has_self || s == "'self'";
  if (!has_self) sources.emplace_back("'self'");
  for (const auto& n : nonces) sources.push_back("'nonce-" + n + "'");
  for (auto h : hashes) sources.emplace_back(h);
}

std::string write_policy(const Directives& directives) {
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

}  // namespace

std::string apply_document_policy(std::string& html, std::string_view csp,
                                  std::span<const std::string_view> script_hashes) {
  Directives directives = parse_policy(csp);
  complete(directives, "script-src", fill_nonces(html, kScriptNoncePlaceholder), script_hashes);
  complete(directives, "style-src", fill_nonces(html, kStyleNoncePlaceholder), {});
  return write_policy(directives);
}

}  // namespace ferroway::config
