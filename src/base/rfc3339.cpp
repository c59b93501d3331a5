#include "base/rfc3339.h"

#include <cstdio>

namespace ferroway {
namespace {

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// A cursor over the text that reads fixed-width digit fields and separators.
struct Reader {
  std::string_view text;
  size_t pos = 0;

  bool digits(size_t count, int& out) {
    if (pos + count > text.size()) return false;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
      const char c = text[pos + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
  }
  bool expect(char a, char b = '\0') {
    if (pos >= text.size() || (text[pos] != a && (b == '\0' || text[pos] != b))) return false;
    ++pos;
    return true;
  }
  bool at(char c) const { return pos < text.size() && text[pos] == c; }
};

Error fail(std::string_view what) {
  return Error{"invalid RFC 3339 timestamp: " + std::string(what)};
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  DateTime t;
  Reader r{text};
  if (!r.digits(4, t.year) || !r.expect('-')) return fail("bad year");
  if (!r.digits(2, t.month) || !r.expect('-') || t.month < 1 || t.month > 12) return fail("bad month");
  if (!r.digits(2, t.day) || t.day < 1 || t.day > days_in_month(t.year, t.month)) return fail("bad day");
  if (!r.expect('T', 't')) return fail("expected 'T' between date and time");
  if (!r.digits(2, t.hour) || !r.expect(':') || t.hour > 23) return fail("bad hour");
  if (!r.digits(2, t.minute) || !r.expect(':') || t.minute > 59) return fail("bad minute");
  if (!r.digits(2, t.second) || t.second > 60) return fail("bad second");
  if (r.at('.')) {
    ++r.pos;
    size_t count = 0;
    std::uint32_t nanos = 0;
    while (r.pos < text.size() && text[r.pos] >= '0' && text[r.pos] <= '9') {
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text[r.pos] - '0');
      ++count;
      ++r.pos;
    }
    if (count == 0) return fail("empty fraction of a second");
    for (size_t i = count; i < 9; ++i) nanos *= 10;
    t.nanosecond = nanos;
  }
  if (t.second == 60) {
    t.second = 59;
    t.nanosecond = 999'999'999;
  }
  if (r.expect('Z', 'z')) {
    t.offset_minutes = 0;
  } else if (r.at('+') || r.at('-')) {
    const int sign = text[r.pos++] == '-' ? -1 : 1;
    int hours = 0;
    int minutes = 0;
    if (!r.digits(2, hours) || !r.expect(':') || !r.digits(2, minutes) || hours > 23 || minutes > 59) {
      return fail("bad offset");
    }
    t.offset_minutes = sign * (hours * 60 + minutes);
  } else {
    return fail("missing offset");
  }
  if (r.pos != text.size()) return fail("trailing characters");
  return t;
}

std::optional<std::string> format_rfc3339(const DateTime& t) {
  if (t.year < 0 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > days_in_month(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
      t.second < 0 || t.second > 59 || t.nanosecond > 999'999'999 || t.offset_minutes <= -24 * 60 ||
      t.offset_minutes >= 24 * 60) {
    return std::nullopt;
  }
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                        t.minute, t.second);
  std::string out(buf, static_cast<size_t>(n));
  if (t.nanosecond != 0) {
    std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(t.nanosecond));
    std::string fraction(buf);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += fraction;
  }
  if (t.offset_minutes == 0) {
    out += 'Z';
  } else {
    const int abs = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
    n = std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offset_minutes < 0 ? '-' : '+', abs / 60, abs % 60);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace ferroway
