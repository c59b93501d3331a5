#pragma once

#include <array>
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

constexpr std::uint8_t encode_set_bit(EncodeSet set) {
  return static_cast<std::uint8_t>(1u << static_cast<int>(set));
}

// One byte per input byte, one bit per set.
constexpr std::array<std::uint8_t, 256> make_encode_set_table() {
  std::array<std::uint8_t, 256> t{};
  auto add = [&t](std::string_view chars, std::uint8_t bits) {
    for (char c : chars) t[static_cast<unsigned char>(c)] |= bits;
  };
  // The C0 control set (controls and everything above "~") is in every set.
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20 || b > 0x7E) t[b] = 0xFF;
  }
  const auto bits_from = [](EncodeSet first) {
    std::uint8_t bits = 0;
    for (int s = static_cast<int>(first); s <= static_cast<int>(EncodeSet::kFormUrlencoded); ++s) {
      bits |= encode_set_bit(static_cast<EncodeSet>(s));
    }
    return bits;
  };
  add(" \"<>`", encode_set_bit(EncodeSet::kFragment));
  add(" \"#<>", bits_from(EncodeSet::kQuery));
  add("'", encode_set_bit(EncodeSet::kSpecialQuery));
  add("?^`{}", bits_from(EncodeSet::kPath));
  add("/:;=@[\\]^|", bits_from(EncodeSet::kUserinfo));
  add("$%&+,", bits_from(EncodeSet::kComponent));
  add("!'()~", encode_set_bit(EncodeSet::kFormUrlencoded));
  return t;
}

inline constexpr std::array<std::uint8_t, 256> kEncodeSetTable = make_encode_set_table();

// Whether byte b must be percent-encoded in the set. Every byte of a non-ASCII code point is in
// every set, so encoding UTF-8 byte by byte equals encoding each code point.
inline bool in_encode_set(EncodeSet set, unsigned char b) {
  return (kEncodeSetTable[b] >> static_cast<int>(set)) & 1;
}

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
