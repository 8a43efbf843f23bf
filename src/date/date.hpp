// Calendar dates of day precision in the proleptic Gregorian calendar, and their text forms.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace kwm::date {

// A date from 1 January -262144 to 31 December 262143, both included. Every value is an
// existing day of the calendar.
class Date {
 public:
  static constexpr std::int32_t kMinYear = -262144;
  static constexpr std::int32_t kMaxYear = 262143;

  // 1 January -262144.
  static constexpr Date min() { return Date(kMinYear, 1, 1); }
  // 31 December 262143.
  static constexpr Date max() { return Date(kMaxYear, 12, 31); }

  constexpr std::int32_t year() const { return year_; }
  constexpr unsigned month() const { return month_; }  // 1 to 12
  constexpr unsigned day() const { return day_; }      // 1 to the length of the month

  friend constexpr bool operator==(const Date&, const Date&) = default;
  friend constexpr std::strong_ordering operator<=>(const Date&, const Date&) = default;

 private:
  friend std::optional<Date> from_ymd(std::int64_t year, std::int64_t month, std::int64_t day);
  constexpr Date(std::int32_t year, std::uint8_t month, std::uint8_t day)
      : year_(year), month_(month), day_(day) {}

  std::int32_t year_;
  std::uint8_t month_;
  std::uint8_t day_;
};

inline constexpr Date min_date() { return Date::min(); }
inline constexpr Date max_date() { return Date::max(); }

// The date with these numbers, or none when they name no day of the calendar within the range.
std::optional<Date> from_ymd(std::int64_t year, std::int64_t month, std::int64_t day);

// The pattern "%Y-%m-%d": optional blanks, then a year of 1 to 4 digits or a sign followed by
// any number of digits; "-"; optional blanks and a month of 1 or 2 digits; "-"; optional blanks
// and a day of 1 or 2 digits; nothing after it. Blanks are the Unicode White_Space characters.
std::optional<Date> parse_ymd_pattern(std::string_view text);

// Why the ISO date form refused a text.
enum class IsoDateFailure : std::uint8_t {
  PrematureEnd,       // "premature end of input"
  InvalidCharacters,  // "input contains invalid characters"
  TrailingInput,      // "trailing input"
  OutOfRange,         // "input is out of range"
};

std::string_view iso_date_failure_text(IsoDateFailure failure);

// The ISO date form: the pattern above, with blanks also allowed before each "-" and after the
// day. A refusal names the first fault met reading from left to right.
Result<Date, IsoDateFailure> parse_iso_date(std::string_view text);

// True for the Unicode White_Space characters.
bool is_blank(char32_t c);

// "%d-%m-%Y": two-digit day and month, then the year as four digits with leading zeros when it
// lies in 0..9999, otherwise with its sign and at least four digits.
std::string format_dmy(const Date& date);

}  // namespace kwm::date
