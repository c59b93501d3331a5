#include "base/semver.h"

#include <algorithm>

namespace ferroway {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), is_digit);
}

Error fail(std::string_view what, std::string_view text) {
  return Error{"invalid semantic version: " + std::string(what) + " in \"" + std::string(text) + "\""};
}

// One of the three numbers: digits only, no leading zero, fits 64 bits.
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  std::uint64_t value = 0;
  for (char c : s) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

// Splits dot-separated identifiers; numeric pre-release identifiers may not have leading zeros.
bool parse_identifiers(std::string_view s, bool pre_release, std::vector<std::string>& out) {
  while (true) {
    const size_t dot = s.find('.');
    const std::string_view id = s.substr(0, dot);
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return false;
    if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id)) return false;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

// Numeric identifiers rank below alphanumeric ones and compare as numbers (without overflow: by
// significant length, then digit by digit); equal numbers with more leading zeros rank higher so that
// only identical texts compare equal.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) {
    const std::string_view a_sig = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    const std::string_view b_sig = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    if (a_sig.size() != b_sig.size()) return a_sig.size() <=> b_sig.size();
    if (const auto c = a_sig <=> b_sig; c != 0) return c;
    return a.size() <=> b.size();
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

// Identifier by identifier; a list that is a prefix of a longer one ranks below it.
std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (const auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  return a.size() <=> b.size();
}

}  // namespace

Result<Semver> parse_semver(std::string_view text) {
  Semver v;
  std::string_view rest = text;
  const size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    if (!parse_identifiers(rest.substr(plus + 1), false, v.build)) return fail("bad build metadata", text);
    rest = rest.substr(0, plus);
  }
  const size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    if (!parse_identifiers(rest.substr(dash + 1), true, v.pre)) return fail("bad pre-release", text);
    rest = rest.substr(0, dash);
  }
  const size_t dot1 = rest.find('.');
  const size_t dot2 = dot1 == std::string_view::npos ? dot1 : rest.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return fail("expected MAJOR.MINOR.PATCH", text);
  if (!parse_number(rest.substr(0, dot1), v.major)) return fail("bad major version", text);
  if (!parse_number(rest.substr(dot1 + 1, dot2 - dot1 - 1), v.minor)) return fail("bad minor version", text);
  if (!parse_number(rest.substr(dot2 + 1), v.patch)) return fail("bad patch version", text);
  return v;
}

Result<Semver> parse_release_version(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return parse_semver(text);
}

std::string to_string(const Semver& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  for (size_t i = 0; i < v.pre.size(); ++i) out += (i == 0 ? "-" : ".") + v.pre[i];
  for (size_t i = 0; i < v.build.size(); ++i) out += (i == 0 ? "+" : ".") + v.build[i];
  return out;
}

std::strong_ordering operator<=>(const Semver& a, const Semver& b) {
  if (const auto c = a.major <=> b.major; c != 0) return c;
  if (const auto c = a.minor <=> b.minor; c != 0) return c;
  if (const auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its pre-releases.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (const auto c = compare_lists(a.pre, b.pre); c != 0) return c;
  // Build metadata last: none ranks below any (compare_lists already puts an empty list first).
  return compare_lists(a.build, b.build);
}

bool operator==(const Semver& a, const Semver& b) {
  return (a <=> b) == 0;
}

}  // namespace ferroway
