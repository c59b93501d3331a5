#include "base/url/percent_encode.h"

namespace ferroway::url::detail {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void append_percent_encoded_byte(std::string& out, unsigned char b) {
  const char encoded[3] = {'%', kHex[b >> 4], kHex[b & 0xF]};
  out.append(encoded, 3);
}

void append_encoded(std::string& out, std::string_view in, EncodeSet set) {
  const auto mask = static_cast<std::uint8_t>(1u << static_cast<int>(set));
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (kEncodeSetTable[b] & mask) {
      out.append(in.data() + run, i - run);
      append_percent_encoded_byte(out, b);
      run = i + 1;
    }
  }
  out.append(in.data() + run, in.size() - run);
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c == '%' && i + 2 < in.size()) {
      const int hi = hex_value(static_cast<unsigned char>(in[i + 1]));
      const int lo = hex_value(static_cast<unsigned char>(in[i + 2]));
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

namespace {

// What a UTF-8 lead byte asks of the bytes after it: how many, and the range of the first one.
struct Lead {
  std::size_t needed = 0;  // 0: not a lead byte (or ASCII, see sequence_length)
  unsigned char lower = 0x80, upper = 0xBF;
};

Lead lead_of(unsigned char b) {
  Lead l;
  if (b >= 0xC2 && b <= 0xDF) {
    l.needed = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    l.needed = 2;
    if (b == 0xE0) l.lower = 0xA0;
    if (b == 0xED) l.upper = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    l.needed = 3;
    if (b == 0xF0) l.lower = 0x90;
    if (b == 0xF4) l.upper = 0x8F;
  }
  return l;
}

// How many bytes at `at` the decoder accepts before it must give up: a full sequence, or the
// maximal subpart of an ill-formed one (at least 1). `complete` says which.
std::size_t scan_sequence(std::string_view in, std::size_t at, bool& complete) {
  const auto b = static_cast<unsigned char>(in[at]);
  complete = true;
  if (b < 0x80) return 1;
  Lead l = lead_of(b);
  if (l.needed == 0) {
    complete = false;
    return 1;
  }
  std::size_t k = 1;
  for (; k <= l.needed; ++k) {
    if (at + k >= in.size()) break;
    const auto c = static_cast<unsigned char>(in[at + k]);
    if (c < l.lower || c > l.upper) break;
    l.lower = 0x80;
    l.upper = 0xBF;
  }
  complete = k > l.needed;
  return k;
}

}  // namespace

bool repair_utf8(std::string_view in, std::string& out) {
  // A quick scan first: most input is well formed, and then nothing is copied.
  std::size_t i = 0;
  bool complete = true;
  while (i < in.size()) {
    const std::size_t len = scan_sequence(in, i, complete);
    if (!complete) break;
    i += len;
  }
  if (complete) return false;

  // An ill-formed sequence becomes one U+FFFD; the byte that broke it starts the next sequence.
  out.assign(in.data(), i);
  while (i < in.size()) {
    const std::size_t len = scan_sequence(in, i, complete);
    if (complete) {
      out.append(in.data() + i, len);
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += len;
  }
  return true;
}

}  // namespace ferroway::url::detail
