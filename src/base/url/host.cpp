// The host parser: bracketed IPv6, opaque hosts of non-special schemes, and domains (mapped through
// IDNA, then read as IPv4 when they end in a number).
#include "base/url/idna.h"
#include "base/url/ip_address.h"
#include "base/url/percent_encode.h"
#include "base/url/url.h"

namespace ferroway::url {
namespace {

using detail::EncodeSet;

// Characters no host may contain.
bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Domains additionally refuse every control character and "%".
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Domain to ASCII, not strict.
std::optional<std::string> domain_to_ascii(std::string domain) {
  // An ASCII domain only needs lower-casing: UTS #46 maps ASCII upper case and leaves the rest, and
  // labels that look like Punycode are kept as written.
  bool ascii = true;
  for (char ch : domain) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  std::optional<std::string> result;
  if (ascii) {
    for (char& ch : domain) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + ('a' - 'A'));
    }
    result = std::move(domain);
  } else {
    // The decoded bytes may be ill formed; they read as U+FFFD, which IDNA refuses.
    std::string repaired;
    result = detail::uts46_to_ascii(detail::repair_utf8(domain, repaired) ? repaired : domain);
  }
  // An empty result, or one with forbidden domain code points, is no domain.
  if (!result || result->empty()) return std::nullopt;
  for (char ch : *result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) return std::nullopt;
  }
  return result;
}

// Hosts of non-special schemes: any text without forbidden host code points, percent-encoded.
std::optional<std::string> parse_opaque_host(std::string_view input) {
  for (char ch : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(ch))) return std::nullopt;
  }
  std::string out;
  out.reserve(input.size());
  detail::append_encoded(out, input, EncodeSet::kC0Control);
  return out;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  // 1. "[...]" is an IPv6 address.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = detail::parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    std::string out = "[";
    detail::serialize_ipv6(*address, out);
    out += ']';
    return out;
  }
  // 2. Non-special schemes keep their host text, percent-encoded.
  if (is_opaque) return parse_opaque_host(input);
  // 3. Special schemes never reach here with an empty host.
  if (input.empty()) return std::nullopt;
  // 4-7. Percent-decode, then map the domain to ASCII.
  auto ascii = domain_to_ascii(detail::percent_decode(input));
  if (!ascii) return std::nullopt;
  // 8. A domain whose last label is a number must be an IPv4 address.
  if (detail::ends_in_a_number(*ascii)) {
    const auto v4 = detail::parse_ipv4(*ascii);
    if (!v4) return std::nullopt;
    std::string out;
    detail::serialize_ipv4(*v4, out);
    return out;
  }
  // 9. Otherwise the domain itself.
  return ascii;
}

}  // namespace ferroway::url
