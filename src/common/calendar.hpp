// Month lengths of the proleptic Gregorian calendar, for every reader of dates.
#pragma once

#include <cstdint>

namespace kwm::calendar {

// Every fourth year, but of the century years only every fourth. Negative years follow the
// same rule (year 0 and -400 are leap years): a zero remainder is zero whatever the sign.
constexpr bool is_leap_year(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The number of days of a month (1 to 12) in that year.
constexpr unsigned days_in_month(std::int64_t year, unsigned month) {
  constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return kDays[month - 1];
}

}  // namespace kwm::calendar
