/*
 * Pins the exact wording of the messages that reading a licence record can produce. Values are
 * first turned into text by format_float and quote_string, describe_value wraps that text with the
 * name of the kind, and the error makers put the description into a full sentence. The tables
 * follow that order, so a failure in an early test usually explains failures in the later ones.
 * The comparisons are on whole strings, so a changed blank or backquote fails.
 */
#include "license/record_errors.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace kwm::license {
namespace {

// No exponent is written at either end of the range: 1e16 gets its sixteen zeros, and 5e-324 gets
// 323 zeros after the point before its 5. The digits are the fewest that read back as the same
// double, so a third stops after sixteen threes. Zero and infinity keep their sign, NaN loses it.
TEST(FormatFloat, ShortestPlainDecimal) {
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {5.0, "5"},
      {0.25, "0.25"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.0, "0"},
      {-0.0, "-0"},
      {4294967295.0, "4294967295"},
      {1e16, "10000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1e-7, "0.0000001"},
      {1.5e-10, "0.00000000015"},
      {1e300, "1" + std::string(300, '0')},
      {DBL_MAX, "17976931348623157" + std::string(292, '0')},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {-2.5e-5, "-0.000025"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.text);
}

TEST(FormatFloat, ReadsBackAsTheSameValue) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal is already rounded to
  // 9007199254740992 and the round trip starts from there.
  const double values[] = {0.1, 2.0 / 3.0, 1e-300, 123.456, 9007199254740993.0, DBL_MIN};
  for (const double value : values) {
    EXPECT_EQ(std::stod(format_float(value)), value) << format_float(value);
  }
}

// Printable text stays as it is, while quotes, backslashes, controls, invisible characters and
// unassigned code points are escaped. A combining accent is escaped even after a letter, and a
// byte that is not UTF-8 becomes \xff. The nul case passes its length, because a plain literal
// would end at the nul.
TEST(QuoteString, Escapes) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"tab\there", R"("tab\there")"},
      {"line\nfeed\r", R"("line\nfeed\r")"},
      {std::string("nul\0", 4), R"("nul\0")"},
      {"it's", R"("it's")"},
      {"é ß Ж 日本 😀", "\"é ß Ж 日本 😀\""},
      {"e\u0301", R"("e\u{301}")"},                // combining accent
      {"\u0301", R"("\u{301}")"},                   // also at the start
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},  // controls
      {"no\u00a0break", R"("no\u{a0}break")"},     // a space separator other than U+0020
      {"zero\u200bwidth", R"("zero\u{200b}width")"},
      {"\ufeff", R"("\u{feff}")"},
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"},
      {"\ue000", R"("\u{e000}")"},                 // private use
      {"\U000e0100", R"("\u{e0100}")"},            // variation selector
      {"\u0378", R"("\u{378}")"},                  // unassigned
      {"bad\xff", R"("bad\xff")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_string(c.text), c.quoted) << c.text;
}

TEST(DescribeValue, EveryKind) {
  // A datetime with just a date and one with just a time are both described as "map", without
  // their text.
  toml::Datetime date;
  date.date = toml::Date{2024, 1, 5};
  toml::Datetime time;
  time.time = toml::Time{10, 0, 0, 0};
  toml::Table empty;
  // The lowest 64-bit integer is written as a subtraction because 9223372036854775808 does not fit
  // a signed 64-bit literal.
  const struct {
    toml::Value value;
    std::string description;
  } cases[] = {
      {toml::Value::integer(42, std::nullopt), "integer `42`"},
      {toml::Value::integer(-9223372036854775807 - 1, std::nullopt),
       "integer `-9223372036854775808`"},
      {toml::Value::floating(5.0, std::nullopt), "floating point `5`"},
      {toml::Value::floating(-std::numeric_limits<double>::infinity(), std::nullopt),
       "floating point `-inf`"},
      {toml::Value::boolean(true, std::nullopt), "boolean `true`"},
      {toml::Value::boolean(false, std::nullopt), "boolean `false`"},
      {toml::Value::string("say \"hi\"\té", std::nullopt), R"(string "say \"hi\"\té")"},
      {toml::Value::datetime(date, std::nullopt), "map"},
      {toml::Value::datetime(time, std::nullopt), "map"},
      {toml::Value::table(toml::Table(), std::nullopt, true), "map"},
      {toml::Value::table(toml::Table(), std::nullopt, false), "map"},
      {toml::Value::array({}, std::nullopt), "sequence"},
      {toml::Value::array({}, std::nullopt, true), "sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_value(c.value), c.description);
}

TEST(MessageForms, Texts) {
  EXPECT_EQ(type_error("map", "a string").text(), "invalid type: map, expected a string");
  EXPECT_EQ(type_error(toml::Value::integer(42, std::nullopt), "a string").text(),
            "invalid type: integer `42`, expected a string");
  EXPECT_EQ(invalid_value_error(describe_integer(-1), "u32").text(),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(missing_field_error("license_start").text(), "missing field `license_start`");
  EXPECT_EQ(no_match_error().text(), "data did not match any variant of untagged enum DesResult");
  EXPECT_EQ(no_match_error().text().size(), 57u);
}

TEST(MessageForms, MadeFromAMessageAloneAndRenderedShort) {
  // An error made from a message alone has no position, so its rendering is the message and a line
  // feed, without the excerpt.
  const toml::Error error = missing_field_error("lid");
  EXPECT_FALSE(error.span().has_value());
  EXPECT_TRUE(error.key_path().empty());
  EXPECT_FALSE(error.document_text().has_value());
  EXPECT_EQ(message_text(error), "missing field `lid`\n");
  EXPECT_TRUE(message_text(error).starts_with(kMissingFieldPrefix));
  // Together with the check above, the length fixes the prefix as "missing field `" including the
  // opening backquote.
  EXPECT_EQ(kMissingFieldPrefix.size(), 15u);
}

}  // namespace
}  // namespace kwm::license
