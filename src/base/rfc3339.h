#pragma once

// RFC 3339 timestamps: parsing, and writing in the form update offers report ("date").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ferroway {

// A timestamp as written: local date and time plus the offset it was given in (not converted to UTC).
struct DateTime {
  int year = 0;  // 0..9999 when parsed
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;                // a leap second 60 is read as 59.999999999
  std::uint32_t nanosecond = 0;  // fraction of the second
  int offset_minutes = 0;        // east of UTC; "Z" is 0
};

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" ("t"/"z" accepted in lower case); fractions
// beyond nanoseconds are truncated. The error text describes the first problem found.
Result<DateTime> parse_rfc3339(std::string_view text);

// Writes year-month-day "T" hour:minute:second, "." and the fraction without trailing zeros when it is not
// zero, then "Z" for a zero offset or the signed "HH:MM" offset. Nothing when a field is out of range
// (for example a year outside 0000..9999).
std::optional<std::string> format_rfc3339(const DateTime& time);

}  // namespace ferroway
