// The value rules of the four date keys.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "common/result.hpp"
#include "license/model.hpp"
#include "toml/toml.hpp"

namespace kwm::license {

namespace date_rules {

// A date value is either text or a number; text is tried first.
struct DesResult {
  enum class Kind { Text, Number };
  Kind kind = Kind::Text;
  std::string text;   // for Text
  double number = 0;  // for Number

  static DesResult of_text(std::string value) { return {Kind::Text, std::move(value), 0}; }
  static DesResult of_number(double value) { return {Kind::Number, {}, value}; }
};

}  // namespace date_rules

// The message for a date text or number that the rule refuses.
inline constexpr std::string_view kInvalidDateValue = "invalid date value";

// What the ISO-form rule names as expected in its type error.
inline constexpr std::string_view kDateExpecting = "a formatted date string";

// A string gives its text; a float, or an integer converted to the nearest float, gives the
// number; anything else is the no-match error.
Result<date_rules::DesResult, toml::Error> read_des_result(const toml::Value& value);

// A string by the pattern "%Y-%m-%d"; every number is refused.
Result<LicenseDate, toml::Error> read_date(const toml::Value& value);

// As read_date, and the float +inf gives max_date.
Result<LicenseDate, toml::Error> read_date_or_unlimited(const toml::Value& value);

// A string in the ISO date form (its failure texts as messages); any other kind is the type
// error with "a formatted date string".
Result<LicenseDate, toml::Error> read_iso_date(const toml::Value& value);

// The answer of a date rule for a key that is absent: the missing-key error naming it.
toml::Error date_for_missing_key(std::string_view key);

}  // namespace kwm::license
