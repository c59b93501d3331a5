#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ferroway::url::detail {

// The percent-encode sets; each one contains the one before it in this list (except the fragment
// and query sets, which both build on the C0 control set).
enum class EncodeSet : std::uint8_t {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
  kFormUrlencoded,
};

// Whether byte b must be percent-encoded in the set. Every byte of a non-ASCII code point is in
// every set, so encoding UTF-8 byte by byte equals encoding each code point.
bool in_encode_set(EncodeSet set, unsigned char b);

void append_percent_encoded_byte(std::string& out, unsigned char b);

inline void append_encoded(std::string& out, unsigned char b, EncodeSet set) {
  if (in_encode_set(set, b)) {
    append_percent_encoded_byte(out, b);
  } else {
    out.push_back(static_cast<char>(b));
  }
}

void append_encoded(std::string& out, std::string_view in, EncodeSet set);

// Percent-decodes bytes: "%" followed by two hex digits becomes that byte; anything else is kept.
std::string percent_decode(std::string_view in);

// Copies in with every ill-formed UTF-8 sequence replaced by U+FFFD, the way the Encoding standard's
// UTF-8 decoder reads it. Returns false (and leaves out untouched) when in is already well formed.
bool repair_utf8(std::string_view in, std::string& out);

}  // namespace ferroway::url::detail
