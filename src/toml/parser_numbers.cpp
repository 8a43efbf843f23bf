// Numbers and datetimes, told apart by what follows the first digits.
//   integer   = [sign] ( "0" | digit1-9 *( ["_"] digit ) ) | "0x" hex | "0o" octal | "0b" binary
//   float     = integer ( "." digits [exponent] | exponent ) | [sign] ( "inf" | "nan" )
//   datetime  = date [ ("T" | " ") time [ "Z" | offset ] ] | time
//   date      = 4digit "-" 2digit "-" 2digit;  time = 2digit ":" 2digit ":" 2digit [ "." digits ]
// A number or datetime must not run straight on into a character that could continue it.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale.h>
#include <stdlib.h>
#include <string>

#include "common/ascii.hpp"
#include "common/calendar.hpp"
#include "toml/parser_internal.hpp"
#include "toml/scan.hpp"
#include "toml/toml.hpp"

namespace kwm::toml {

namespace {

constexpr auto kDecimal = [](char c) { return ascii::is_digit(c); };

}  // namespace

// The cursor p_ moves only on success; a failure is reported at q. `1_000` hands over 1, 0, 0, 0,
// while `1__0` fails at the second underscore and `1_` just past its end, since an underscore
// needs a digit on both sides.
template <class Accepts, class Take>
void Parser::digits(std::string_view construct, std::string_view expected, Accepts accepts, Take take) {
  const char* q = p_;  // kept in a register through the loop
  if (q == end_ || !accepts(*q)) fail(q, construct, expected, "");
  while (true) {
    take(*q);
    ++q;
    if (q == end_ || (*q != '_' && !accepts(*q))) break;
    if (*q == '_') {
      ++q;
      if (q == end_ || !accepts(*q)) fail(q, construct, expected, "");
    }
  }
  p_ = q;
}

void Parser::check_number_end(std::string_view construct) {
  if (p_ != end_ && scan::has_class(*p_, scan::kNumberTail)) fail(p_, construct, "", "");
}

// The cursor must stand on a character, as it is read without an end check. Dates and times are
// recognised first, because the leading zero of `07:32:00` would otherwise be refused as an
// integer's.
Value Parser::number_or_datetime() {
  const char* start = p_;
  if (ascii::is_digit(*p_)) {
    const std::ptrdiff_t left = end_ - p_;
    // The length tests come first in both conditions, so the look-ahead never reads past the end
    // of the text.
    if (left >= 5 && ascii::is_digit(p_[1]) && ascii::is_digit(p_[2]) && ascii::is_digit(p_[3]) && p_[4] == '-') return datetime(start);
    if (left >= 3 && ascii::is_digit(p_[1]) && p_[2] == ':') return local_time(start);
  }
  bool negative = false;
  if (*p_ == '+' || *p_ == '-') {
    negative = *p_ == '-';
    ++p_;
    if (p_ != end_ && *p_ == 'i') {
      const double inf = std::numeric_limits<double>::infinity();
      // The cursor is still on the letter when the span is built, so 3 is added for the word:
      // `-inf` at offset 10 spans 10 to 14.
      return keyword("inf", Value::floating(negative ? -inf : inf, Span{offset(start), offset(p_) + 3}));
    }
    if (p_ != end_ && *p_ == 'n') {
      const double nan = std::numeric_limits<double>::quiet_NaN();
      return keyword("nan", Value::floating(negative ? -nan : nan, Span{offset(start), offset(p_) + 3}));
    }
  }
  if (p_ == end_ || !ascii::is_digit(*p_)) fail(p_, "integer", "digit", "");
  // A lone zero, `0.5` and `0e1` pass through this block to the decimal path; `007` and `0_1` do
  // not.
  if (*p_ == '0' && end_ - p_ >= 2) {
    const char next = p_[1];
    if (next == 'x' || next == 'o' || next == 'b') {
      // A cursor that has left start means a sign was read, and the prefixed forms take none:
      // `+0x1F` fails at its sign.
      if (p_ != start) fail(start, next == 'x' ? "hexadecimal integer" : next == 'o' ? "octal integer" : "binary integer",
                            "digit", "");
      return radix_integer(start, next == 'x' ? 16 : next == 'o' ? 8 : 2);
    }
    if (ascii::is_digit(next) || next == '_') fail(p_, "integer", "leading digit", "");
  }
  // Decimal digits, accumulated as they are read; the float path starts over from start.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  // Only noted while reading, since a long run of digits may still turn out to be a float's
  // integer part. With limit 9223372036854775807, a nineteenth digit of 7 after 922337203685477580
  // fits and an 8 sets the flag; for a negative number the 8 fits too.
  bool overflow = false;
  int count = 0;
  digits("integer", "digit", kDecimal, [&](char c) {
    const auto digit = static_cast<unsigned>(c - '0');
    // Eighteen digits stay below 2^63; from the nineteenth on, each is checked.
    if (++count > 18 && magnitude > (limit - digit) / 10) overflow = true;
    // May wrap around after an overflow, which is well defined for unsigned values; the flag stays
    // set and the result is not used.
    magnitude = magnitude * 10 + digit;
  });
  if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return float_number(start);
  check_number_end("integer");
  if (overflow) fail(start, "integer", "", "value is out of range");
  // The magnitude 2^63 has no positive int64 counterpart to negate, so the minimum is given
  // directly.
  const std::int64_t number =
      negative ? (magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                        : -static_cast<std::int64_t>(magnitude))
               : static_cast<std::int64_t>(magnitude);
  return Value::integer_at(number, offset(start), offset(p_));
}

Value Parser::radix_integer(const char* start, int radix) {
  const std::string_view construct = radix == 16 ? "hexadecimal integer" : radix == 8 ? "octal integer" : "binary integer";
  const std::string_view expected = radix == 16 ? "hexadecimal digit" : radix == 8 ? "octal digit" : "binary digit";
  // Skips the `0x`, `0o` or `0b`. An underscore straight after the prefix is refused, as digits
  // wants a digit first.
  p_ += 2;
  const auto accepts = [radix](char c) {
    if (radix == 16) return ascii::is_hex_digit(c);
    if (radix == 8) return c >= '0' && c <= '7';
    return c == '0' || c == '1';
  };
  // No sign can precede these forms, so one limit serves: 0xFFFFFFFFFFFFFFFF is out of range, not
  // -1.
  const std::uint64_t limit = (std::uint64_t{1} << 63) - 1;
  const auto base = static_cast<std::uint64_t>(radix);
  std::uint64_t magnitude = 0;
  bool overflow = false;
  digits(construct, expected, accepts, [&](char c) {
    const auto digit = static_cast<std::uint64_t>(ascii::hex_digit_value(c));
    // Dividing the limit avoids a multiplication that could itself wrap. Unlike the decimal path,
    // this tests each digit, as the number of digits that surely fit depends on the radix.
    if (magnitude > (limit - digit) / base) overflow = true;
    magnitude = magnitude * base + digit;
  });
  check_number_end(construct);
  if (overflow) fail(start, construct, "", "value is out of range");
  return Value::integer(static_cast<std::int64_t>(magnitude), Span{offset(start), offset(p_)});
}

// Entered with the cursor on the `.`, `e` or `E` after the integer part. The rest is only checked
// for form here; the value is then converted from the whole text since start.
Value Parser::float_number(const char* start) {
  constexpr std::string_view construct = "floating-point number";
  if (*p_ == '.') {
    ++p_;
    // At least one digit must follow the point, so `1.` and `1.e5` fail.
    digits(construct, "digit", kDecimal, [](char) {});
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    digits(construct, "digit", kDecimal, [](char) {});
  }
  check_number_end(construct);
  std::string text;  // without underscores and a leading "+", as from_chars reads it
  text.reserve(static_cast<std::size_t>(p_ - start));
  for (const char* q = start; q != p_; ++q) {
    // Only a plus at the very start is dropped: `+1_000.5e+3` becomes `1000.5e+3`.
    if (*q != '_' && !(q == start && *q == '+')) text += *q;
  }
  double number = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (status == std::errc::result_out_of_range) {
    // Too small to represent is zero or a subnormal; too large is refused.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // from_chars reports too large and too small alike and leaves number unset; strtod_l tells
    // them apart, giving infinity for 1e400 and zero for 1e-400. The C locale keeps `.` as the
    // decimal point whatever the process uses. Without that locale, HUGE_VAL leads to the refusal
    // below.
    number = c_locale != static_cast<locale_t>(nullptr) ? strtod_l(text.c_str(), nullptr, c_locale) : HUGE_VAL;
    if (std::isinf(number)) fail(start, construct, "", "value is out of range");
  } else if (status != std::errc() || end != text.data() + text.size()) {
    fail(start, construct, "", "");
  }
  return Value::floating(number, Span{offset(start), offset(p_)});
}

// Gives 0 to 99, so callers can narrow the result to a byte before checking its range. A missing
// second digit is reported at its own place, and the cursor moves only once both are there.
unsigned Parser::two_digits(std::string_view construct) {
  if (end_ - p_ < 1 || !ascii::is_digit(p_[0])) fail(p_, construct, "digit", "");
  if (end_ - p_ < 2 || !ascii::is_digit(p_[1])) fail(p_ + 1, construct, "digit", "");
  const auto value = static_cast<unsigned>((p_[0] - '0') * 10 + (p_[1] - '0'));
  p_ += 2;
  return value;
}

void Parser::time_fields(Time& time) {
  // two_digits moves the cursor on, so the start of each field is kept for reporting a value out
  // of range.
  const char* field = p_;
  time.hour = static_cast<std::uint8_t>(two_digits("time"));
  if (time.hour > 23) fail(field, "time", "", "value is out of range");
  if (p_ == end_ || *p_ != ':') fail(p_, "time", "`:`", "");
  ++p_;
  field = p_;
  time.minute = static_cast<std::uint8_t>(two_digits("time"));
  if (time.minute > 59) fail(field, "time", "", "value is out of range");
  if (p_ == end_ || *p_ != ':') fail(p_, "time", "`:`", "");
  ++p_;
  field = p_;
  time.second = static_cast<std::uint8_t>(two_digits("time"));
  // 60 is let through for leap seconds, whatever the hour and minute.
  if (time.second > 60) fail(field, "time", "", "value is out of range");
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_ || !ascii::is_digit(*p_)) fail(p_, "time", "digit", "");
    std::uint32_t nanosecond = 0;
    int count = 0;
    while (p_ != end_ && ascii::is_digit(*p_)) {
      // Digits after the ninth are read but dropped, so the fraction is cut, not rounded, and
      // cannot overflow 32 bits.
      if (count < 9) {
        nanosecond = nanosecond * 10 + static_cast<std::uint32_t>(*p_ - '0');
        ++count;
      }
      ++p_;
    }
    // Scales a short fraction to nanoseconds: `.5` is 5 after one digit, and eight more rounds
    // make it 500000000.
    for (; count < 9; ++count) nanosecond *= 10;
    time.nanosecond = nanosecond;
  }
}

Value Parser::datetime(const char* start) {
  constexpr std::string_view construct = "date-time";
  Date date;
  int year = 0;
  // Needs no checks: number_or_datetime has already seen four digits and the `-`.
  for (int i = 0; i < 4; ++i) year = year * 10 + (p_[i] - '0');
  p_ += 5;  // the four digits and '-'
  const char* field = p_;
  const unsigned month = two_digits(construct);
  if (month < 1 || month > 12) fail(field, construct, "", "value is out of range");
  if (p_ == end_ || *p_ != '-') fail(p_, construct, "`-`", "");
  ++p_;
  field = p_;
  const unsigned day = two_digits(construct);
  // The month is checked before it is used here, and the year decides on February: 2024-02-29
  // passes, 2023-02-29 does not.
  if (day < 1 || day > calendar::days_in_month(year, month)) {
    fail(field, construct, "", "value is out of range");
  }
  date.year = year;
  date.month = static_cast<std::uint8_t>(month);
  date.day = static_cast<std::uint8_t>(day);
  Datetime result;
  result.date = date;

  bool has_time = false;
  if (p_ != end_ && (*p_ == 'T' || *p_ == 't')) {
    ++p_;
    has_time = true;
  } else if (end_ - p_ >= 4 && *p_ == ' ' && ascii::is_digit(p_[1]) && ascii::is_digit(p_[2]) && p_[3] == ':') {
    // A space counts as the separator only when two digits and a colon follow; in `1979-05-27 #
    // note` it is left unread and the value is a plain date.
    ++p_;
    has_time = true;
  }
  if (has_time) {
    Time time;
    time_fields(time);
    result.time = time;
    if (p_ != end_ && (*p_ == 'Z' || *p_ == 'z')) {
      ++p_;
      result.offset = Offset{true, 0};
    } else if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
      const bool negative = *p_ == '-';
      ++p_;
      field = p_;
      const unsigned hours = two_digits("time offset");
      if (hours > 23) fail(field, "time offset", "", "value is out of range");
      if (p_ == end_ || *p_ != ':') fail(p_, "time offset", "`:`", "");
      ++p_;
      field = p_;
      const unsigned minutes = two_digits("time offset");
      if (minutes > 59) fail(field, "time offset", "", "value is out of range");
      // The sign covers hours and minutes together: `-07:30` gives -450. The largest total, 1439,
      // fits the 16-bit field.
      const int total = static_cast<int>(hours * 60 + minutes);
      result.offset = Offset{false, static_cast<std::int16_t>(negative ? -total : total)};
    }
  }
  check_number_end(construct);
  return Value::datetime(result, Span{offset(start), offset(p_)});
}

// The cursor is still on the first hour digit. Date and offset stay unset, and no offset is looked
// for after the time.
Value Parser::local_time(const char* start) {
  Datetime result;
  Time time;
  time_fields(time);
  result.time = time;
  check_number_end("time");
  return Value::datetime(result, Span{offset(start), offset(p_)});
}

}  // namespace kwm::toml
