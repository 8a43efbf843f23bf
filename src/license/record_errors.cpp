#include "license/record_errors.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "common/ascii.hpp"
#include "unicode/properties.hpp"

namespace kwm::license {

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // Shortest round-trip digits in scientific form, d.ddde±x, then written out in plain decimal.
  char buffer[64];
  // The shortest scientific form of a finite double takes at most 24 characters, so the buffer
  // cannot run out and the error code needs no check.
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  // The exponent comes with a sign and at least two digits, as in e+02, which atoi reads as 2. The
  // copy gives atoi the terminating zero that the view lacks.
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());

  std::string out;
  if (!mantissa.empty() && mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  // With the point removed, the value is the digits plus a place for the point: 1.25e+02 gives
  // digits 125 and exponent 2, so the point stands after 3 digits.
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  // Digits before the decimal point.
  const long point = static_cast<long>(exponent) + 1;
  const long count = static_cast<long>(digits.size());
  // The value is below one: 2.5e-03 has point -2, so two zeros go in before 25, giving 0.0025.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    // A whole number, padded with zeros and written without a fraction: 5e+00 stays 5, and 1e+300
    // gets 300 zeros.
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    // The point falls inside the digits: 1.25e+01 has point 2 and becomes 12.5.
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

namespace {


void append_code_point_escape(std::string& out, char32_t c) {
  char digits[8];
  std::size_t count = 0;
  do {
    digits[count++] = ascii::kLowerHexDigits[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out += "\\u{";
  while (count > 0) out += digits[--count];
  out += '}';
}

}  // namespace

std::string quote_string(std::string_view text) {
  std::string out = "\"";
  std::size_t offset = 0;
  while (offset < text.size()) {
    const unicode::Decoded decoded = unicode::decode_utf8(text, offset);
    if (!decoded.valid) {
      const auto byte = static_cast<unsigned char>(text[offset]);
      out += "\\x";
      out += ascii::kLowerHexDigits[byte >> 4];
      out += ascii::kLowerHexDigits[byte & 0xF];
      offset += 1;
      continue;
    }
    const char32_t c = decoded.code_point;
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (unicode::is_grapheme_extend(c) || !unicode::is_printable(c)) {
          append_code_point_escape(out, c);
        } else {
          out.append(text.substr(offset, decoded.length));
        }
        break;
    }
    offset += decoded.length;
  }
  out += '"';
  return out;
}

std::string describe_integer(std::int64_t value) {
  return "integer `" + std::to_string(value) + "`";
}

std::string describe_value(const toml::Value& value) {
  switch (value.kind()) {
    case toml::ValueKind::String:
      return "string " + quote_string(value.as_string());
    case toml::ValueKind::Integer:
      return describe_integer(value.as_integer());
    case toml::ValueKind::Float:
      return "floating point `" + format_float(value.as_float()) + "`";
    case toml::ValueKind::Boolean:
      return value.as_boolean() ? "boolean `true`" : "boolean `false`";
    case toml::ValueKind::OffsetDateTime:
    case toml::ValueKind::LocalDateTime:
    case toml::ValueKind::LocalDate:
    case toml::ValueKind::LocalTime:
    case toml::ValueKind::InlineTable:
    case toml::ValueKind::Table:
      return "map";
    case toml::ValueKind::Array:
    case toml::ValueKind::ArrayOfTables:
      return "sequence";
  }
  return "map";
}

toml::Error type_error(std::string_view description, std::string_view expected) {
  std::string message = "invalid type: ";
  message += description;
  message += ", expected ";
  message += expected;
  return toml::Error(std::move(message));
}

toml::Error type_error(const toml::Value& value, std::string_view expected) {
  return type_error(describe_value(value), expected);
}

toml::Error invalid_value_error(std::string_view description, std::string_view expected) {
  std::string message = "invalid value: ";
  message += description;
  message += ", expected ";
  message += expected;
  return toml::Error(std::move(message));
}

toml::Error missing_field_error(std::string_view key) {
  // The prefix already ends with the opening backquote, so only the key and the closing one are
  // added.
  std::string message(kMissingFieldPrefix);
  message += key;
  message += '`';
  return toml::Error(std::move(message));
}

toml::Error no_match_error() { return toml::Error(std::string(kNoMatchMessage)); }

}  // namespace kwm::license
