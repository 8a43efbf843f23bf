/*
 * Reads TOML values as license dates under three rules of differing strictness. Two of them first
 * sort the value into text or number through read_des_result and then differ only in whether +inf
 * is accepted. The ISO rule looks at the value itself and so reports a wrong kind with its own
 * type error.
 */
#include "license/dates.hpp"

#include <limits>

#include "license/record_errors.hpp"

namespace kwm::license {

Result<date_rules::DesResult, toml::Error> read_des_result(const toml::Value& value) {
  switch (value.kind()) {
    case toml::ValueKind::String:
      return date_rules::DesResult::of_text(value.as_string());
    case toml::ValueKind::Float:
      return date_rules::DesResult::of_number(value.as_float());
    // Large integers may be rounded here, but none becomes infinite, so no integer can pass as an
    // unlimited date.
    case toml::ValueKind::Integer:
      return date_rules::DesResult::of_number(static_cast<double>(value.as_integer()));
    default:
      return fail(no_match_error());
  }
}

namespace {

toml::Error invalid_date_value() { return toml::Error(std::string(kInvalidDateValue)); }

Result<LicenseDate, toml::Error> date_from_text(const std::string& text) {
  if (const std::optional<LicenseDate> date = kwm::date::parse_ymd_pattern(text)) return *date;
  return fail(invalid_date_value());
}

}  // namespace

// A number gets through the first step and is refused only here, so its error is the invalid date
// text and not the no-match error.
Result<LicenseDate, toml::Error> read_date(const toml::Value& value) {
  Result<date_rules::DesResult, toml::Error> choice = read_des_result(value);
  if (!choice) return fail(std::move(choice).error());
  if (choice->kind == date_rules::DesResult::Kind::Text) return date_from_text(choice->text);
  return fail(invalid_date_value());
}

// A float of +inf gives max_date, while 5, -inf and NaN end in the invalid date error.
Result<LicenseDate, toml::Error> read_date_or_unlimited(const toml::Value& value) {
  Result<date_rules::DesResult, toml::Error> choice = read_des_result(value);
  if (!choice) return fail(std::move(choice).error());
  if (choice->kind == date_rules::DesResult::Kind::Text) return date_from_text(choice->text);
  // Ordered comparison: only +inf passes, NaN does not.
  if (choice->number >= std::numeric_limits<double>::infinity()) {
    return LicenseDate(max_date);
  }
  return fail(invalid_date_value());
}

Result<LicenseDate, toml::Error> read_iso_date(const toml::Value& value) {
  if (value.kind() != toml::ValueKind::String) return fail(type_error(value, kDateExpecting));
  Result<LicenseDate, kwm::date::IsoDateFailure> date = kwm::date::parse_iso_date(value.as_string());
  // The parser's own failure text becomes the message, so malformed text is told apart from a
  // value of the wrong kind.
  if (!date) return fail(toml::Error(std::string(kwm::date::iso_date_failure_text(date.error()))));
  return date.value();
}

toml::Error date_for_missing_key(std::string_view key) { return missing_field_error(key); }

}  // namespace kwm::license
