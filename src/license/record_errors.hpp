// The message forms shared by the value rules of the license record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toml/toml.hpp"

namespace kwm::license {

// The no-match message of an untagged choice.
inline constexpr std::string_view kNoMatchMessage =
    "data did not match any variant of untagged enum DesResult";

// The start of every missing-key message, up to the key's name.
inline constexpr std::string_view kMissingFieldPrefix = "missing field `";

// A float in plain decimal without exponent, with the fewest digits that read back as the same
// value and no forced fraction: 5, 0.25, -0, 1e300 written out in full; inf, -inf and NaN.
std::string format_float(double value);

// The text between double quotes, with \" \\ \t \n \r \0 escaped and every grapheme-extending
// or non-printing character written as \u{hex}. A byte that is not well-formed UTF-8 is written
// as \x and two hex digits. The quoting of string descriptions and of the texts in debug forms.
std::string quote_string(std::string_view text);

// How a message names a value: integer `N`, floating point `F`, boolean `B`, string "...",
// map (tables and datetimes) or sequence (arrays).
std::string describe_value(const toml::Value& value);
std::string describe_integer(std::int64_t value);

// "invalid type: <description>, expected <expected>".
toml::Error type_error(std::string_view description, std::string_view expected);
toml::Error type_error(const toml::Value& value, std::string_view expected);

// "invalid value: <description>, expected <expected>".
toml::Error invalid_value_error(std::string_view description, std::string_view expected);

// "missing field `<key>`".
toml::Error missing_field_error(std::string_view key);

// The no-match message alone.
toml::Error no_match_error();

}  // namespace kwm::license
