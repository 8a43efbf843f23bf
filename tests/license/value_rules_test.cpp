#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "license/dates.hpp"
#include "license/key_table.hpp"
#include "license/license_id.hpp"
#include "license/metric.hpp"
#include "license/record_errors.hpp"
#include "metric_entries.hpp"
#include "uuid/random_internal.hpp"
#include "support/uuid_text.hpp"

namespace kwm::license {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values without positions: the rules never set one themselves.
toml::Value integer(std::int64_t n) { return toml::Value::integer(n, std::nullopt); }
toml::Value floating(double x) { return toml::Value::floating(x, std::nullopt); }
toml::Value boolean(bool b) { return toml::Value::boolean(b, std::nullopt); }
toml::Value string(std::string s) { return toml::Value::string(std::move(s), std::nullopt); }
// Setting the date alone is what makes this a local date; the time and offset stay empty.
toml::Value local_date() {
  toml::Datetime datetime;
  datetime.date = toml::Date{2030, 1, 1};
  return toml::Value::datetime(datetime, std::nullopt);
}
// The offset of zero with its flag set is written as Z, as the metrics test on datetimes shows
// with 1979-05-27T07:32:00Z.
toml::Value offset_datetime() {
  toml::Datetime datetime;
  datetime.date = toml::Date{1979, 5, 27};
  datetime.time = toml::Time{7, 32, 0, 0};
  datetime.offset = toml::Offset{true, 0};
  return toml::Value::datetime(datetime, std::nullopt);
}
toml::Value local_time() {
  toml::Datetime datetime;
  datetime.time = toml::Time{7, 32, 0, 0};
  return toml::Value::datetime(datetime, std::nullopt);
}
// Holds one plain integer and leaves out the last argument, which array_of_tables sets to true.
toml::Value array() {
  std::vector<toml::Value> elements;
  elements.push_back(integer(1));
  return toml::Value::array(std::move(elements), std::nullopt);
}
toml::Value array_of_tables() {
  std::vector<toml::Value> elements;
  elements.push_back(toml::Value::table(toml::Table(), std::nullopt));
  return toml::Value::array(std::move(elements), std::nullopt, true);
}
// Differs from section_table in the last flag alone. Both are tested so that a rule cannot answer
// differently for the two ways of writing a table.
toml::Value inline_table() { return toml::Value::table(toml::Table(), std::nullopt, true); }
toml::Value section_table() { return toml::Value::table(toml::Table(), std::nullopt, false); }

// The message of a failed rule, after checking that the rule left the error bare.
template <class T>
std::string message_of(const Result<T, toml::Error>& result) {
  // Reading error() is only meaningful for a failed result, so an accepted value returns a marker
  // that equals none of the expected messages. The caller's comparison then fails and shows that
  // the rule accepted the value.
  if (result.ok()) return "<accepted>";
  // These are EXPECT checks because the function returns a string, and ASSERT macros need a void
  // function. The text is still returned when they fail.
  EXPECT_FALSE(result.error().span().has_value());
  EXPECT_TRUE(result.error().key_path().empty());
  return result.error().text();
}

// ---- the metric value rule ----

struct MetricCase {
  const char* name;
  toml::Value value;
  // Present when the value must be accepted, including a limit of 0; empty when it must be
  // refused.
  std::optional<std::uint32_t> limit;
  std::string message;  // when refused
};

// Integers from 0 to 4294967295, which is 2^32 - 1, are accepted as they are. Positive infinity
// gives 4294967295 too, so after reading it cannot be told from the largest integer. Other numbers
// get the short message, even 1.0 and 4294967295.0, whose values would fit: a finite float is
// refused whatever its size. Values that are not numbers get a type message instead, in which both
// dates and tables are described as a map.
TEST(MetricValueRule, EveryKind) {
  const std::string type_suffix = ", expected any u32 or inf";
  const MetricCase cases[] = {
      {"zero", integer(0), 0u, ""},
      {"largest", integer(4294967295), 4294967295u, ""},
      {"one past", integer(4294967296), std::nullopt, "invalid digital value"},
      {"minus one", integer(-1), std::nullopt, "invalid digital value"},
      {"most negative", integer(std::numeric_limits<std::int64_t>::min()), std::nullopt,
       "invalid digital value"},
      {"most positive", integer(std::numeric_limits<std::int64_t>::max()), std::nullopt,
       "invalid digital value"},
      {"inf", floating(kInf), 4294967295u, ""},
      {"-inf", floating(-kInf), std::nullopt, "invalid digital value"},
      {"nan", floating(kNaN), std::nullopt, "invalid digital value"},
      {"-nan", floating(-kNaN), std::nullopt, "invalid digital value"},
      {"1.0", floating(1.0), std::nullopt, "invalid digital value"},
      {"0.0", floating(0.0), std::nullopt, "invalid digital value"},
      {"4294967295.0", floating(4294967295.0), std::nullopt, "invalid digital value"},
      {"largest double", floating(std::numeric_limits<double>::max()), std::nullopt,
       "invalid digital value"},
      {"string inf", string("inf"), std::nullopt, "invalid type: string \"inf\"" + type_suffix},
      {"string 10", string("10"), std::nullopt, "invalid type: string \"10\"" + type_suffix},
      {"true", boolean(true), std::nullopt, "invalid type: boolean `true`" + type_suffix},
      {"false", boolean(false), std::nullopt, "invalid type: boolean `false`" + type_suffix},
      {"local date", local_date(), std::nullopt, "invalid type: map" + type_suffix},
      {"offset datetime", offset_datetime(), std::nullopt, "invalid type: map" + type_suffix},
      {"array", array(), std::nullopt, "invalid type: sequence" + type_suffix},
      {"array of tables", array_of_tables(), std::nullopt, "invalid type: sequence" + type_suffix},
      {"inline table", inline_table(), std::nullopt, "invalid type: map" + type_suffix},
      {"table", section_table(), std::nullopt, "invalid type: map" + type_suffix},
  };
  for (const MetricCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::uint32_t, toml::Error> result = read_metric_value(c.value);
    // Tests whether a limit is present, not whether it is nonzero, so the case "zero" with limit 0
    // still takes this branch.
    if (c.limit) {
      // Stops the whole test when a value is wrongly refused, because value() on the next line
      // needs a successful result. Later cases are then not run.
      ASSERT_TRUE(result.ok()) << result.error().text();
      EXPECT_EQ(result.value(), *c.limit);
    } else {
      EXPECT_EQ(message_of(result), c.message);
    }
  }
  // The expected text counts 7 + 1 + 7 + 1 + 5 = 21 characters, so a stray blank or terminator in
  // the constant would show here.
  EXPECT_EQ(std::string(kInvalidDigitalValue).size(), 21u);
}

// ---- the date rules ----

struct Ymd {
  // Signed, because the tested range starts at year -262144.
  std::int32_t year;
  unsigned month;
  unsigned day;
};

// Outcome per reader: a date, or a message.
struct DateOutcome {
  // When this is empty the reader must refuse the value, and only then is the message compared.
  std::optional<Ymd> date;
  std::string message;
};

DateOutcome date(std::int32_t y, unsigned m, unsigned d) { return {Ymd{y, m, d}, ""}; }
DateOutcome refused(std::string message) { return {std::nullopt, std::move(message)}; }

// One value with the answers of three readers. In the table below the first two differ only for
// positive infinity, while the third accepts more blanks and gives more precise messages.
struct DateRuleCase {
  const char* name;
  toml::Value value;
  DateOutcome start;      // read_date (support_start)
  DateOutcome unlimited;  // read_date_or_unlimited (support_stop, valid_thru)
  DateOutcome iso;        // read_iso_date (license_start)
};

// Compares one reader's answer with the expected date or message. The reader's name joins the case
// name in the failure trace, as the same value goes through three readers in a row.
void expect_outcome(const Result<LicenseDate, toml::Error>& result, const DateOutcome& expected,
                    const char* reader) {
  SCOPED_TRACE(reader);
  if (expected.date) {
    // ASSERT leaves only this helper, not the test that calls it, so the remaining readers and
    // cases still run after a failure.
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_EQ(result->year(), expected.date->year);
    EXPECT_EQ(result->month(), expected.date->month);
    EXPECT_EQ(result->day(), expected.date->day);
  } else {
    EXPECT_EQ(message_of(result), expected.message);
  }
}

// Runs each value through all three readers. Text must be year, month and day; leading zeros are
// optional, so 2024-1-5 equals 2024-01-05 and 24-01-05 is the year 24. A year of more than four
// digits needs a sign: 12345-01-01 is refused and +12345-01-01 is read.
TEST(DateRules, EveryReaderOnEveryKind) {
  // The first two readers use two messages. This one is for kinds that are neither text nor
  // number, such as booleans, tables and date literals; the other is for text or numbers that give
  // no date, such as the integer 20240105.
  const std::string no_match(kNoMatchMessage);
  const std::string invalid = "invalid date value";
  // read_iso_date takes strings only, so every other kind, numbers included, is answered with its
  // description. A float is described by its value, for example `1.5` or `inf`.
  const auto iso_type = [](const std::string& description) {
    return refused("invalid type: " + description + ", expected a formatted date string");
  };
  // The last accepted date has two sources: the text +262143-12-31, and infinity in
  // read_date_or_unlimited. Once read, an unlimited date is equal to that text's date.
  const DateOutcome max = date(262143, 12, 31);
  // The edges come in pairs. February 29 is read for 2024 and refused for 2023; +262143-12-31 is
  // read and +262144-01-01 refused. Blanks before a number pass everywhere, but blanks before a
  // hyphen or after the day, a line feed included, pass only in read_iso_date. Where the first two
  // readers say "invalid date value" for a bad string, the third tells apart wrong characters,
  // values out of range, text that ends too early and text left over, such as the time in
  // 2024-01-05T10:00:00.
  const DateRuleCase cases[] = {
      {"plain", string("2024-01-05"), date(2024, 1, 5), date(2024, 1, 5), date(2024, 1, 5)},
      {"short numbers", string("2024-1-5"), date(2024, 1, 5), date(2024, 1, 5), date(2024, 1, 5)},
      {"year 24", string("24-01-05"), date(24, 1, 5), date(24, 1, 5), date(24, 1, 5)},
      {"blank before", string(" 2024-01-05"), date(2024, 1, 5), date(2024, 1, 5),
       date(2024, 1, 5)},
      {"blank after each -", string("2024- 01- 05"), date(2024, 1, 5), date(2024, 1, 5),
       date(2024, 1, 5)},
      {"blank before -", string("2024 -01-05"), refused(invalid), refused(invalid),
       date(2024, 1, 5)},
      {"blank after day", string("2024-01-05 "), refused(invalid), refused(invalid),
       date(2024, 1, 5)},
      {"line feed after day", string("2024-01-05\n"), refused(invalid), refused(invalid),
       date(2024, 1, 5)},
      {"blanks everywhere", string(" 2024 - 01 - 05 "), refused(invalid), refused(invalid),
       date(2024, 1, 5)},
      {"five-digit year", string("12345-01-01"), refused(invalid), refused(invalid),
       refused("input contains invalid characters")},
      {"signed long year", string("+12345-01-01"), date(12345, 1, 1), date(12345, 1, 1),
       date(12345, 1, 1)},
      {"signed padded year", string("+02024-01-05"), date(2024, 1, 5), date(2024, 1, 5),
       date(2024, 1, 5)},
      {"leap", string("2024-02-29"), date(2024, 2, 29), date(2024, 2, 29), date(2024, 2, 29)},
      {"common year", string("2023-02-29"), refused(invalid), refused(invalid),
       refused("input is out of range")},
      {"month 13", string("2024-13-01"), refused(invalid), refused(invalid),
       refused("input is out of range")},
      {"max", string("+262143-12-31"), max, max, max},
      {"min", string("-262144-01-01"), date(-262144, 1, 1), date(-262144, 1, 1),
       date(-262144, 1, 1)},
      {"past max", string("+262144-01-01"), refused(invalid), refused(invalid),
       refused("input is out of range")},
      {"empty", string(""), refused(invalid), refused(invalid), refused("premature end of input")},
      {"slashes", string("2024/01/05"), refused(invalid), refused(invalid),
       refused("input contains invalid characters")},
      {"time after", string("2024-01-05T10:00:00"), refused(invalid), refused(invalid),
       refused("trailing input")},
      {"eleven-digit year", string("+12345678901-01-01"), refused(invalid), refused(invalid),
       refused("input is out of range")},
      {"inf", floating(kInf), refused(invalid), max, iso_type("floating point `inf`")},
      {"-inf", floating(-kInf), refused(invalid), refused(invalid),
       iso_type("floating point `-inf`")},
      {"nan", floating(kNaN), refused(invalid), refused(invalid), iso_type("floating point `NaN`")},
      {"1.5", floating(1.5), refused(invalid), refused(invalid), iso_type("floating point `1.5`")},
      {"integer date", integer(20240105), refused(invalid), refused(invalid),
       iso_type("integer `20240105`")},
      {"largest integer", integer(std::numeric_limits<std::int64_t>::max()), refused(invalid),
       refused(invalid), iso_type("integer `9223372036854775807`")},
      {"true", boolean(true), refused(no_match), refused(no_match), iso_type("boolean `true`")},
      {"local date literal", local_date(), refused(no_match), refused(no_match), iso_type("map")},
      {"offset datetime literal", offset_datetime(), refused(no_match), refused(no_match),
       iso_type("map")},
      {"local time literal", local_time(), refused(no_match), refused(no_match), iso_type("map")},
      {"array", array(), refused(no_match), refused(no_match), iso_type("sequence")},
      {"array of tables", array_of_tables(), refused(no_match), refused(no_match),
       iso_type("sequence")},
      {"inline table", inline_table(), refused(no_match), refused(no_match), iso_type("map")},
      {"table", section_table(), refused(no_match), refused(no_match), iso_type("map")},
  };
  for (const DateRuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(read_date(c.value), c.start, "read_date");
    expect_outcome(read_date_or_unlimited(c.value), c.unlimited, "read_date_or_unlimited");
    expect_outcome(read_iso_date(c.value), c.iso, "read_iso_date");
  }
}

// A string stays text even when it spells a number, so "inf" in quotes is not infinity at this
// step. The integer 3 comes back as the double 3.0, and a boolean fits neither choice.
TEST(DateRules, ChoiceTriesTextThenNumber) {
  const auto text = read_des_result(string("inf"));
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->kind, date_rules::DesResult::Kind::Text);
  EXPECT_EQ(text->text, "inf");
  const auto number = read_des_result(integer(3));
  ASSERT_TRUE(number.ok());
  EXPECT_EQ(number->kind, date_rules::DesResult::Kind::Number);
  EXPECT_EQ(number->number, 3.0);
  // An integer becomes the nearest float.
  const auto rounded = read_des_result(integer(9007199254740993));
  ASSERT_TRUE(rounded.ok());
  // The input is 2^53 + 1, which a double cannot hold. It lies halfway between 2^53 and 2^53 + 2,
  // and rounding to even gives 2^53 = 9007199254740992.
  EXPECT_EQ(rounded->number, 9007199254740992.0);
  EXPECT_EQ(message_of(read_des_result(boolean(false))), kNoMatchMessage);
}

// An absent date key is answered with an error and gets no default, unlike an absent identifier,
// for which license_id_for_missing_key makes a new one.
TEST(DateRules, MissingKeyAnswer) {
  EXPECT_EQ(date_for_missing_key("valid_thru").text(), "missing field `valid_thru`");
}

// ---- the identifier rule ----

using kwm::test_support::is_version4_text;

struct IdentifierCase {
  std::string text;
  std::optional<std::string> normal;  // none: replaced by a new random identifier
};

// Four forms are understood: 32 hex digits, the hyphenated form, that form in braces, and that
// form after urn:uuid:. All of them are rewritten as lower-case hyphenated text. The version digit
// is not examined, so a group like 1789 or the all-zero identifier is kept. Forms do not combine:
// braces or the prefix around 32 bare digits are not recognised. Neither are a capital in the
// prefix, a blank at either end, or a hyphen one place early, even though the length is then still
// right.
TEST(LicenseIdRule, TextForms) {
  const IdentifierCase cases[] = {
      {"0123456789ABCDEF0123456789ABCDEF", "01234567-89ab-cdef-0123-456789abcdef"},
      {"A1b2C3d4-E5f6-1789-CaBc-DEF012345678", "a1b2c3d4-e5f6-1789-cabc-def012345678"},
      {"{a1b2c3d4-e5f6-4789-8abc-def012345678}", "a1b2c3d4-e5f6-4789-8abc-def012345678"},
      {"urn:uuid:A1B2C3D4-E5F6-4789-8ABC-DEF012345678", "a1b2c3d4-e5f6-4789-8abc-def012345678"},
      {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
      {"", std::nullopt},
      {"Urn:uuid:a1b2c3d4-e5f6-4789-8abc-def012345678", std::nullopt},
      {"{0123456789abcdef0123456789abcdef}", std::nullopt},
      {"urn:uuid:0123456789abcdef0123456789abcdef", std::nullopt},
      {" a1b2c3d4-e5f6-4789-8abc-def012345678", std::nullopt},
      {"a1b2c3d4-e5f6-4789-8abc-def012345678 ", std::nullopt},
      {"a1b2c3d-4e5f6-4789-8abc-def012345678", std::nullopt},
      {"a1b2c3d4-e5f6-4789-8abc-def01234567x", std::nullopt},
      {"not a uuid", std::nullopt},
  };
  for (const IdentifierCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<std::string, toml::Error> lid = read_license_id(string(c.text));
    // Unreadable text is no error here: the reader succeeds with a replacement, so each case, the
    // empty string included, must give an ok result.
    ASSERT_TRUE(lid.ok()) << lid.error().text();
    if (c.normal) {
      EXPECT_EQ(lid.value(), *c.normal);
    } else {
      // The replacement is random, so only its shape can be checked, not its value.
      EXPECT_TRUE(is_version4_text(lid.value())) << lid.value();
    }
  }
}

// Strings that are no identifier are replaced, but values that are not strings at all are refused.
// A number in this field therefore ends in an error, not in a new identifier.
TEST(LicenseIdRule, NotAStringIsNoMatch) {
  const toml::Value values[] = {integer(1),   floating(1.5),     boolean(true),
                                local_date(), offset_datetime(), array(),
                                array_of_tables(), inline_table(), section_table()};
  for (const toml::Value& value : values) {
    // The description of the value labels the failure, as these cases carry no name.
    EXPECT_EQ(message_of(read_license_id(value)), kNoMatchMessage) << describe_value(value);
  }
}

// Covers three ways to a new identifier: replacing unreadable text, filling in for an absent key,
// and asking directly. Version 4 leaves 122 random bits, so two equal results would point to a
// source that repeats itself, not to chance.
TEST(LicenseIdRule, NewIdentifiersAreVersion4AndDiffer) {
  const std::string replaced = read_license_id(string("x")).value();
  const std::string missing = license_id_for_missing_key();
  const std::string fresh = new_license_id();
  for (const std::string& lid : {replaced, missing, fresh}) {
    EXPECT_TRUE(is_version4_text(lid)) << lid;
  }
  EXPECT_NE(replaced, missing);
  EXPECT_NE(missing, fresh);
}

// Fails on each call without touching the buffer. The error number EIO matters, since its system
// text "Input/output error" ends the message that the test below expects.
class FailingRandom final : public kwm::uuid::RandomSource {
 public:
  Status<kwm::uuid::RandomFailure> fill(std::span<std::uint8_t>) override {
    return fail(kwm::uuid::RandomFailure{EIO});
  }
};

// Without random bytes there is no identifier to return, so license_id_for_missing_key must end
// the process with code 101 and not hand back a partial or constant value.
TEST(LicenseIdRule, FailingRandomSourceIsAFatalStop) {
  // In this style the child process starts the test program afresh and runs up to this test, which
  // avoids forking a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs only in the child. That keeps the replaced random source, a pointer to a local
  // object, away from the other tests in this process. The anchors and the closing line feed
  // require that this one line is all the child writes to stderr; the part after "at" may be
  // anything within the line.
  EXPECT_EXIT(
      {
        FailingRandom failing;
        kwm::uuid::replace_random_source(&failing);
        (void)license_id_for_missing_key();
      },
      testing::ExitedWithCode(101),
      "^kwm-license: fatal error at [^\n]+: could not retrieve random bytes for uuid: "
      "Input/output error\n$");
}

// ---- the text and release readers, the metrics table ----

TEST(TextReader, StringsOnly) {
  // An empty string is a valid text, not a missing one.
  EXPECT_EQ(read_text(string("")).value(), "");
  // Text is passed on unchanged: outer blanks and letter case stay, in contrast to the date
  // readers, which skip leading blanks.
  EXPECT_EQ(read_text(string("  Mixed Case  ")).value(), "  Mixed Case  ");
  // The float 5.0 is described as `5`, without a fraction, so only the words "floating point" set
  // it apart from an integer in the message.
  const struct {
    toml::Value value;
    const char* message;
  } cases[] = {
      {integer(42), "invalid type: integer `42`, expected a string"},
      {floating(5.0), "invalid type: floating point `5`, expected a string"},
      {boolean(true), "invalid type: boolean `true`, expected a string"},
      {local_date(), "invalid type: map, expected a string"},
      {array(), "invalid type: sequence, expected a string"},
      {inline_table(), "invalid type: map, expected a string"},
      {section_table(), "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(read_text(c.value)), c.message);
}

// Both ends of the range, 0 and 4294967295, are accepted. An integer outside it is an "invalid
// value", while another kind is an "invalid type". Unlike the metric rule, this reader has no
// unlimited form, so infinity is refused like any other float.
TEST(ReleaseReader, RangeAndKinds) {
  EXPECT_EQ(read_u32(integer(0)).value(), 0u);
  EXPECT_EQ(read_u32(integer(4294967295)).value(), 4294967295u);
  const struct {
    toml::Value value;
    const char* message;
  } cases[] = {
      {integer(-1), "invalid value: integer `-1`, expected u32"},
      {integer(4294967296), "invalid value: integer `4294967296`, expected u32"},
      {integer(std::numeric_limits<std::int64_t>::min()),
       "invalid value: integer `-9223372036854775808`, expected u32"},
      {floating(5.0), "invalid type: floating point `5`, expected u32"},
      {floating(kInf), "invalid type: floating point `inf`, expected u32"},
      {string("5"), "invalid type: string \"5\", expected u32"},
      {boolean(false), "invalid type: boolean `false`, expected u32"},
      {array(), "invalid type: sequence, expected u32"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(read_u32(c.value)), c.message);
}

TEST(MetricsReader, TableEntriesAndTheirErrors) {
  toml::Table table;
  table.push_back(toml::Entry{"cpu", toml::Span{10, 13}, toml::Value::integer(4, toml::Span{16, 17})});
  table.push_back(toml::Entry{"", toml::Span{18, 20}, toml::Value::floating(kInf, toml::Span{23, 26})});
  table.push_back(toml::Entry{"Cpu", toml::Span{27, 30}, toml::Value::integer(8, toml::Span{33, 34})});
  const toml::Value metrics = toml::Value::table(std::move(table), std::nullopt, true);
  const Result<MetricsMap, toml::Error> map = read_metrics(metrics);
  ASSERT_TRUE(map.ok()) << map.error().text();
  EXPECT_EQ(test::entries_of(*map),
            (test::MetricEntries{{"cpu", 4}, {"", 4294967295u}, {"Cpu", 8}}));

  toml::Table bad;
  bad.push_back(toml::Entry{"ok", toml::Span{0, 2}, toml::Value::integer(1, toml::Span{5, 6})});
  bad.push_back(toml::Entry{"first", toml::Span{7, 12}, toml::Value::integer(-1, toml::Span{15, 17})});
  bad.push_back(toml::Entry{"second", toml::Span{18, 24}, toml::Value::boolean(true, toml::Span{27, 31})});
  const Result<MetricsMap, toml::Error> refused =
      read_metrics(toml::Value::table(std::move(bad), std::nullopt));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "invalid digital value");
  EXPECT_EQ(refused.error().span(), (toml::Span{15, 17}));
  EXPECT_EQ(refused.error().key_path(), std::vector<std::string>{"first"});
}

// A datetime is not refused as a non-map. It is read as a map with a single entry whose value is
// the datetime's text, so the complaint comes from the metric value rule and speaks of a string.
TEST(MetricsReader, DatetimeIsOneEntryHoldingItsText) {
  toml::Datetime datetime;
  datetime.date = toml::Date{1979, 5, 27};
  datetime.time = toml::Time{7, 32, 0, 0};
  datetime.offset = toml::Offset{true, 0};
  const Result<MetricsMap, toml::Error> refused =
      read_metrics(toml::Value::datetime(datetime, toml::Span{10, 30}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(),
            "invalid type: string \"1979-05-27T07:32:00Z\", expected any u32 or inf");
  // The span covers the whole literal, 20 characters from 10 to 30, and no key path is added,
  // since the entry's key was never written by the user.
  EXPECT_EQ(refused.error().span(), (toml::Span{10, 30}));
  EXPECT_TRUE(refused.error().key_path().empty());
}

// Datetimes are absent from this list because they count as a map with one entry. An array is
// refused as a whole whether it is empty or holds tables.
TEST(MetricsReader, OtherKindsAreNoMap) {
  const struct {
    toml::Value value;
    const char* message;
  } cases[] = {
      {integer(5), "invalid type: integer `5`, expected a map"},
      {string("x"), "invalid type: string \"x\", expected a map"},
      {boolean(true), "invalid type: boolean `true`, expected a map"},
      {floating(kInf), "invalid type: floating point `inf`, expected a map"},
      {toml::Value::array({}, std::nullopt), "invalid type: sequence, expected a map"},
      {array_of_tables(), "invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(read_metrics(c.value)), c.message);
}

// Goes from key to field and back for every known key, then checks that near misses are refused.
TEST(KeyMatching, ExactBytes) {
  for (std::size_t i = 0; i < kLicenseFieldCount; ++i) {
    const Result<LicenseField, toml::Error> field = license_field_from_key(kLicenseKeys[i]);
    ASSERT_TRUE(field.ok());
    // Ties the enum to the table: a field's number must equal the index of its key in
    // kLicenseKeys. A new field has to be inserted at the same place in both.
    EXPECT_EQ(static_cast<std::size_t>(field.value()), i);
    EXPECT_EQ(license_field_key(field.value()), kLicenseKeys[i]);
  }
  // Written out by hand and not joined from kLicenseKeys, so a change to the names or their order
  // in the message is noticed. Adding a field means extending this list.
  const std::string expected_list =
      "one of `hid`, `system_uuid`, `lid`, `license_start`, `support_start`, `support_stop`, "
      "`user_name`, `user_code`, `product_name`, `product_code`, `bargain_code`, "
      "`major_release`, `minor_release`, `edition`, `license_type`, `product_type`, "
      "`valid_thru`, `metrics`";
  // Keys are matched byte for byte: other case, outer blanks, a line feed, a shortened name and an
  // empty key are all unknown, and the message quotes the key exactly as given.
  for (const char* key : {"HID", " user_name", "user_name ", "", "metric", "Lid", "lid\n"}) {
    EXPECT_EQ(message_of(license_field_from_key(key)),
              "unknown field `" + std::string(key) + "`, expected " + expected_list);
  }
}

}  // namespace
}  // namespace kwm::license
