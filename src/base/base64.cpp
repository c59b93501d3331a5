#include "base/base64.h"

#include <array>

namespace ferroway::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotSymbol = 0xFF;

constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotSymbol);
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}
constexpr auto kValues = make_values();

Error invalid_symbol(const char* kind, unsigned char byte, size_t offset) {
  return Error{std::string(kind) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) + "."};
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                            (static_cast<std::uint8_t>(bytes[i + 1]) << 8) |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string encode(const std::vector<std::uint8_t>& bytes) {
  return encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<std::vector<std::uint8_t>> decode(std::string_view text) {
  // 1. Symbols: find where padding starts and reject anything outside the alphabet.
  size_t symbols = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '=') {
      if (symbols == text.size()) {
        // Padding can only complete a group that already holds two or three symbols.
        if (i % 4 < 2) return invalid_symbol("Invalid symbol", byte, i);
        symbols = i;
      }
      continue;
    }
    if (symbols != text.size()) return invalid_symbol("Invalid symbol", '=', symbols);
    if (kValues[byte] == kNotSymbol) return invalid_symbol("Invalid symbol", byte, i);
  }
  // 2. A single symbol in the last group carries less than one byte.
  if (symbols % 4 == 1) return Error{"Invalid input length: " + std::to_string(symbols)};
  // 3. Padding fills the last group exactly.
  const size_t padding = text.size() - symbols;
  if (padding != (4 - symbols % 4) % 4) return Error{"Invalid padding"};

  std::vector<std::uint8_t> out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < symbols; ++i) {
    acc = (acc << 6) | kValues[static_cast<unsigned char>(text[i])];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  // 4. Left-over bits of the last symbol must be zero, or two texts would decode to the same bytes.
  if (acc != 0)
    return invalid_symbol("Invalid last symbol", static_cast<unsigned char>(text[symbols - 1]), symbols - 1);
  return out;
}

}  // namespace ferroway::base64
