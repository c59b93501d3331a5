#include "base/url/ip_address.h"

namespace ferroway::url::detail {
namespace {

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Numbers beyond any valid address saturate here, so long digit strings cannot overflow.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// One IPv4 part: nothing on failure. An empty part after a radix prefix ("0x") is zero.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  // 1. An empty part is no number.
  if (in.empty()) return std::nullopt;
  // 2-4. A "0x"/"0X" prefix selects hex, a lone leading "0" octal, otherwise decimal.
  int radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  // 5. Nothing left after the prefix reads as zero.
  if (in.empty()) return 0;
  // 6-7. Every character must be a digit of the radix.
  std::uint64_t value = 0;
  for (char ch : in) {
    const int d = hex_digit(static_cast<unsigned char>(ch));
    if (d < 0 || d >= radix) return std::nullopt;
    value = value * radix + d;
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  // 1-2. Split on "."; a single trailing empty label is dropped (but "" alone is not a number).
  if (!domain.empty() && domain.back() == '.') {
    if (domain.size() == 1) return false;
    domain.remove_suffix(1);
  }
  // 3. The last label.
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  // 4. All decimal digits.
  if (last.empty()) return false;
  bool digits = true;
  for (char ch : last) digits = digits && is_digit(static_cast<unsigned char>(ch));
  if (digits) return true;
  // 5. Or any other form the IPv4 number parser takes (in practice "0x" and hex digits).
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  // 1. Split on "."; 2. a trailing empty part is dropped when there are others.
  std::array<std::string_view, 4> parts;
  std::size_t count = 0;
  if (input.size() > 1 && input.back() == '.') input.remove_suffix(1);
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = input.find('.', start);
    // 3. More than four parts is no address.
    if (count == 4) return std::nullopt;
    parts[count++] =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // 4-5. Every part must be a number.
  std::array<std::uint64_t, 4> numbers{};
  for (std::size_t i = 0; i < count; ++i) {
    const auto n = parse_ipv4_number(parts[i]);
    if (!n) return std::nullopt;
    numbers[i] = *n;
  }
  // 6-7. All parts but the last are single bytes.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // 8. The last part must fit the bytes that remain.
  const std::uint64_t last = numbers[count - 1];
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  // 9-12. The leading parts fill the high bytes in order.
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i > 0) out += '.';
  }
}

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  // 1-4. All pieces zero; no compression seen yet.
  Ipv6Address address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

  // 5. A leading "::" compresses from the start; a lone leading ":" is invalid.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  // 6. Piece by piece.
  while (at(p) != -1) {
    // 6.1. No room for another piece.
    if (piece == 8) return std::nullopt;
    // 6.2. "::" (the second colon): remember where the compression goes; only one allowed.
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    // 6.3-6.4. Up to four hex digits.
    unsigned value = 0;
    int length = 0;
    while (length < 4 && hex_digit(at(p)) >= 0) {
      value = value * 16 + hex_digit(at(p));
      ++p;
      ++length;
    }
    // 6.5. A "." means these digits start a dotted IPv4 tail filling the last two pieces.
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;  // no leading zeros
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    // 6.6. A ":" separates pieces but cannot end the address.
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      // 6.7. Anything else is invalid.
      return std::nullopt;
    }
    // 6.8-6.9. Store the piece.
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  // 7. Move the pieces after the compression to the end.
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // 8. Without compression all eight pieces must be given.
    return std::nullopt;
  }
  return address;
}

void serialize_ipv6(const Ipv6Address& address, std::string& out) {
  // The first longest run of zero pieces, if it is at least two long, becomes "::".
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned d = (v >> shift) & 0xF;
      if (d != 0 || started || shift == 0) {
        out += kHex[d];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
}

}  // namespace ferroway::url::detail
