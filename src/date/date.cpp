#include "date/date.hpp"

#include <cstdlib>
#include <limits>

#include "common/ascii.hpp"
#include "common/calendar.hpp"
#include "unicode/properties.hpp"

namespace kwm::date {

std::optional<Date> from_ymd(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (year < Date::kMinYear || year > Date::kMaxYear) return std::nullopt;
  if (month < 1 || month > 12) return std::nullopt;
  if (day < 1 || day > static_cast<std::int64_t>(calendar::days_in_month(year, static_cast<unsigned>(month)))) {
    return std::nullopt;
  }
  return Date(static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month),
              static_cast<std::uint8_t>(day));
}

bool is_blank(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

namespace {

// Reads a text character by character. A byte that does not start a well-formed UTF-8 sequence
// is neither a blank nor a digit.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }
  // Valid only while at_end() is false. It yields one byte, which is enough for digits, signs and
  // "-", all of them ASCII.
  char peek() const { return text_[pos_]; }
  void advance() { ++pos_; }

  void skip_blanks() {
    while (!at_end()) {
      const unicode::Decoded decoded = unicode::decode_utf8(text_, pos_);
      if (!decoded.valid || !is_blank(decoded.code_point)) return;
      // Moves by the whole sequence, so a blank of several bytes such as U+3000 is never split.
      pos_ += decoded.length;
    }
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

enum class Mode { Pattern, Iso };

class DateReader {
 public:
  DateReader(std::string_view text, Mode mode) : cursor_(text), mode_(mode) {}

  Result<Date, IsoDateFailure> read() {
    cursor_.skip_blanks();
    std::int64_t year = 0;
    if (auto failure = read_number(4, true, year)) return fail(*failure);
    // Checked before the rest is read, so a huge signed year is OutOfRange even if garbage follows
    // it. A year such as +300000 passes here and is refused by from_ymd only after the whole text
    // has proved well formed.
    if (year < std::numeric_limits<std::int32_t>::min() ||
        year > std::numeric_limits<std::int32_t>::max()) {
      return fail(IsoDateFailure::OutOfRange);
    }
    if (auto failure = read_separator()) return fail(*failure);
    cursor_.skip_blanks();
    std::int64_t month = 0;
    if (auto failure = read_number(2, false, month)) return fail(*failure);
    if (auto failure = read_separator()) return fail(*failure);
    cursor_.skip_blanks();
    std::int64_t day = 0;
    if (auto failure = read_number(2, false, day)) return fail(*failure);
    if (mode_ == Mode::Iso) cursor_.skip_blanks();
    // In Pattern mode a blank after the day also ends up here, because only Iso mode has skipped
    // it.
    if (!cursor_.at_end()) return fail(IsoDateFailure::TrailingInput);
    const std::optional<Date> date = from_ymd(year, month, day);
    if (!date) return fail(IsoDateFailure::OutOfRange);
    return *date;
  }

 private:
  // A number: with a sign (when allowed) any count of digits, otherwise 1 to max_digits digits.
  std::optional<IsoDateFailure> read_number(int max_digits, bool allow_sign, std::int64_t& out) {
    if (cursor_.at_end()) return IsoDateFailure::PrematureEnd;
    bool negative = false;
    bool signed_number = false;
    if (allow_sign && (cursor_.peek() == '+' || cursor_.peek() == '-')) {
      negative = cursor_.peek() == '-';
      signed_number = true;
      cursor_.advance();
      if (cursor_.at_end()) return IsoDateFailure::PrematureEnd;
    }
    if (!ascii::is_digit(cursor_.peek())) return IsoDateFailure::InvalidCharacters;
    std::int64_t value = 0;
    int digits = 0;
    while (!cursor_.at_end() && ascii::is_digit(cursor_.peek()) &&
           (signed_number || digits < max_digits)) {
      const int digit = cursor_.peek() - '0';
      // Accumulated on the side of the sign so that the most negative value still fits.
      if (negative) {
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) {
          return IsoDateFailure::OutOfRange;
        }
        value = value * 10 - digit;
      } else {
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
          return IsoDateFailure::OutOfRange;
        }
        value = value * 10 + digit;
      }
      ++digits;
      cursor_.advance();
    }
    out = value;
    return std::nullopt;
  }

  std::optional<IsoDateFailure> read_separator() {
    if (mode_ == Mode::Iso) cursor_.skip_blanks();
    if (cursor_.at_end()) return IsoDateFailure::PrematureEnd;
    if (cursor_.peek() != '-') return IsoDateFailure::InvalidCharacters;
    cursor_.advance();
    return std::nullopt;
  }

  Cursor cursor_;
  Mode mode_;
};

}  // namespace

std::optional<Date> parse_ymd_pattern(std::string_view text) {
  Result<Date, IsoDateFailure> result = DateReader(text, Mode::Pattern).read();
  if (!result) return std::nullopt;
  return result.value();
}

Result<Date, IsoDateFailure> parse_iso_date(std::string_view text) {
  return DateReader(text, Mode::Iso).read();
}

std::string_view iso_date_failure_text(IsoDateFailure failure) {
  switch (failure) {
    case IsoDateFailure::PrematureEnd:
      return "premature end of input";
    case IsoDateFailure::InvalidCharacters:
      return "input contains invalid characters";
    case IsoDateFailure::TrailingInput:
      return "trailing input";
    case IsoDateFailure::OutOfRange:
      return "input is out of range";
  }
  // Reached only by a value that is none of the enumerators.
  return "input is out of range";
}

namespace {

// The width is a minimum: longer numbers are written in full, never cut.
void append_padded(std::string& out, std::uint64_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

std::string format_dmy(const Date& date) {
  std::string out;
  append_padded(out, date.day(), 2);
  out += '-';
  append_padded(out, date.month(), 2);
  out += '-';
  const std::int64_t year = date.year();
  if (year >= 0 && year <= 9999) {
    append_padded(out, static_cast<std::uint64_t>(year), 4);
  } else {
    // The sign is written apart from the digits so that the zeros fall between them: -44 becomes
    // "-0044" and 12345 becomes "+12345".
    out += year < 0 ? '-' : '+';
    append_padded(out, static_cast<std::uint64_t>(std::llabs(year)), 4);
  }
  return out;
}

}  // namespace kwm::date
