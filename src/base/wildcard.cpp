#include "base/wildcard.h"

#include <cstdint>

namespace ferroway::wildcard {
namespace {

// Reads one UTF-8 character at pos and advances past it. A byte that does not start a well-formed
// sequence stands for itself, so ill-formed text still matches byte for byte.
char32_t next_char(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  size_t len = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    c = b0 & 0x07;
  }
  if (len == 0 || pos + len > s.size()) {
    ++pos;
    return 0x110000 + b0;  // outside Unicode: cannot equal any well-formed character
  }
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0x110000 + b0;
    }
    c = (c << 6) | (b & 0x3F);
  }
  pos += len;
  return c;
}

// A bracket expression starting at pattern[pos] == '['. Sets end to the index after the closing "]"
// and reports whether c is admitted; returns false in *closed when there is no closing "]" (the
// bracket is then an ordinary character).
bool bracket_admits(std::string_view pattern, size_t pos, char32_t c, size_t& end, bool& closed) {
  size_t i = pos + 1;
  bool negate = false;
  if (i < pattern.size() && pattern[i] == '!') {
    negate = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  while (i < pattern.size()) {
    if (pattern[i] == ']' && !first) {
      end = i + 1;
      closed = true;
      return found != negate;
    }
    first = false;
    const char32_t lo = next_char(pattern, i);
    char32_t hi = lo;
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      ++i;
      hi = next_char(pattern, i);
    }
    if (lo <= c && c <= hi) found = true;
  }
  closed = false;
  return false;
}

}  // namespace

bool matches(std::string_view pattern, std::string_view text) {
  size_t p = 0;
  size_t t = 0;
  // Where to resume after the most recent "*": the pattern just past it and the text it now swallows.
  size_t star_p = std::string_view::npos;
  size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      if (pattern[p] == '*') {
        star_p = ++p;
        star_t = t;
        continue;
      }
      size_t t_next = t;
      const char32_t c = next_char(text, t_next);
      bool ok = false;
      size_t p_next = p;
      if (pattern[p] == '?') {
        ok = true;
        p_next = p + 1;
      } else {
        bool closed = false;
        if (pattern[p] == '[') ok = bracket_admits(pattern, p, c, p_next, closed);
        if (!closed) {
          p_next = p;
          ok = next_char(pattern, p_next) == c;
        }
      }
      if (ok) {
        p = p_next;
        t = t_next;
        continue;
      }
    }
    // Mismatch: let the last "*" swallow one more character, or fail when there is none.
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    next_char(text, star_t);
    t = star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace ferroway::wildcard
