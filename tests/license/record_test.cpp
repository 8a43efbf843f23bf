// Whole "license.toml" texts through the parser, the record entry and the key table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "license/key_table.hpp"
#include "license/record_entry.hpp"
#include "metric_entries.hpp"
#include "support/uuid_text.hpp"

namespace kwm::license {
namespace {

using test::MetricEntries;
using test::sorted_entries;

// The keys of a complete record in field order, with values that every rule accepts. The
// metrics table comes last as a section.
const std::vector<std::pair<std::string, std::string>> kCompleteRecord = {
    {"hid", "\"ab-12-cd\""},
    {"system_uuid", "\"4c4c4544-0042-5a10-8051-b4c04f4c4d32\""},
    {"lid", "\"A1B2C3D4-E5F6-4789-8ABC-DEF012345678\""},
    {"license_start", "\"2024-01-05\""},
    {"support_start", "\"2024-01-06\""},
    {"support_stop", "\"2025-01-05\""},
    {"user_name", "\"John Smith\""},
    {"user_code", "\"JS-1\""},
    {"product_name", "\"Kwm Server\""},
    {"product_code", "\"kwm-srv\""},
    {"bargain_code", "\"D-42\""},
    {"major_release", "1"},
    {"minor_release", "5"},
    {"edition", "\"pro\""},
    {"license_type", "\"commercial\""},
    {"product_type", "\"server\""},
    {"valid_thru", "\"2026-01-05\""},
};
// A header claims the keys that follow it, so this section has to come after the top-level keys. A
// key written behind it would be read as a metric.
const char kCompleteMetrics[] = "[metrics]\ncpu = 4\nram = 16\n";

// A complete record with some keys given other values (none: the key left out). A change of
// "metrics" writes it as a plain key in its place; tail is appended at the very end.
std::string record_text(const std::map<std::string, std::optional<std::string>>& changes = {},
                        const std::string& tail = "") {
  // Keys are written in the order of kCompleteRecord, not of the changes map, so the first problem
  // a test meets does not depend on how its changes are sorted. A change for a key that is in
  // neither kCompleteRecord nor "metrics" has no effect on the text.
  std::string text;
  for (const auto& [key, value] : kCompleteRecord) {
    const auto change = changes.find(key);
    // Three outcomes: a key not in changes keeps its normal value, a key with text gets that text
    // verbatim as TOML, quotes included, and a key mapped to nullopt writes no line.
    if (change == changes.end()) {
      text += key + " = " + value + "\n";
    } else if (change->second) {
      text += key + " = " + *change->second + "\n";
    }
  }
  // With metrics mapped to nullopt neither the section nor a key is written, which leaves the
  // caller free to supply its own section through tail.
  const auto metrics = changes.find("metrics");
  if (metrics == changes.end()) {
    text += kCompleteMetrics;
  } else if (metrics->second) {
    // Before any section, so that it stays a top-level key.
    text.insert(0, "metrics = " + *metrics->second + "\n");
  }
  return text + tail;
}

// Runs the two stages a licence text goes through: parsing into a document, then reading the
// document into a record. Both fail with toml::Error, so a syntax error and a record error reach
// the tests the same way.
Result<LicenseDataSerialized, toml::Error> read_text_record(std::string text) {
  Result<toml::Document, toml::Error> document = toml::parse(std::move(text));
  // A parse failure ends here, before the record reader sees anything. The repeated key test at
  // the end relies on this path.
  if (!document) return fail(std::move(document).error());
  return read_license_record(std::move(document).value());
}

TEST(LicenseRecord, CompleteRecord) {
  const Result<LicenseDataSerialized, toml::Error> record = read_text_record(record_text());
  ASSERT_TRUE(record.ok()) << message_text(record.error());
  EXPECT_EQ(record->hid, "ab-12-cd");
  EXPECT_EQ(record->system_uuid, "4c4c4544-0042-5a10-8051-b4c04f4c4d32");
  EXPECT_EQ(record->lid, "a1b2c3d4-e5f6-4789-8abc-def012345678");
  EXPECT_EQ(record->license_start, *kwm::date::from_ymd(2024, 1, 5));
  EXPECT_EQ(record->support_start, kwm::date::from_ymd(2024, 1, 6));
  EXPECT_EQ(record->support_stop, kwm::date::from_ymd(2025, 1, 5));
  EXPECT_EQ(record->user_name, "John Smith");
  EXPECT_EQ(record->user_code, "JS-1");
  EXPECT_EQ(record->product_name, "Kwm Server");
  EXPECT_EQ(record->product_code, "kwm-srv");
  EXPECT_EQ(record->bargain_code, "D-42");
  EXPECT_EQ(record->major_release, 1u);
  EXPECT_EQ(record->minor_release, 5u);
  EXPECT_EQ(record->edition, "pro");
  EXPECT_EQ(record->license_type, "commercial");
  EXPECT_EQ(record->product_type, "server");
  EXPECT_EQ(record->valid_thru, *kwm::date::from_ymd(2026, 1, 5));
  EXPECT_EQ(sorted_entries(record->metrics), (MetricEntries{{"cpu", 4}, {"ram", 16}}));
}

using kwm::test_support::is_version4_text;

// ---- documents that read into a record ----

struct AcceptCase {
  const char* name;
  std::string text;
  // Gets the record after a successful read. It runs inside the test body, so its EXPECT failures
  // count against the named case.
  std::function<void(const LicenseDataSerialized&)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

class AcceptedRecordTest : public testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptedRecordTest, Reads) {
  const AcceptCase& c = GetParam();
  const Result<LicenseDataSerialized, toml::Error> record = read_text_record(c.text);
  // Has to be an ASSERT: the check below takes the record's value, which exists just when reading
  // succeeded. The whole text is printed because it was assembled from pieces and appears nowhere
  // in the source.
  ASSERT_TRUE(record.ok()) << message_text(record.error()) << "\n--- text ---\n" << c.text;
  c.check(record.value());
}

using R = const LicenseDataSerialized&;
using None = std::nullopt_t;
// Short form for "leave this key out" in the change maps. It becomes an empty optional in the map,
// which differs from a key that is not in the map at all.
constexpr None kNone = std::nullopt;

const AcceptCase kAcceptCases[] = {
    {"only optional keys missing",
     record_text({{"lid", kNone},
                  {"hid", kNone},
                  {"system_uuid", kNone},
                  {"support_start", kNone},
                  {"support_stop", kNone}}),
     [](R r) {
       // Without a lid the reader makes one up, so the test can check just its form. The other
       // four keys simply stay empty.
       EXPECT_TRUE(is_version4_text(r.lid)) << r.lid;
       EXPECT_FALSE(r.hid.has_value());
       EXPECT_FALSE(r.system_uuid.has_value());
       EXPECT_FALSE(r.support_start.has_value());
       EXPECT_FALSE(r.support_stop.has_value());
     }},
    {"empty hid is present", record_text({{"hid", "\"\""}}),
     [](R r) { EXPECT_EQ(r.hid, std::optional<std::string>("")); }},
    {"system_uuid any text", record_text({{"system_uuid", "'not a uuid'"}}),
     [](R r) { EXPECT_EQ(r.system_uuid, "not a uuid"); }},
    {"text syntaxes",
     record_text({{"user_name", "'''\nJ. \"Q\" Smith'''"},
                  {"user_code", "\"\"\"a\\\n   b\"\"\""},
                  {"product_name", "\"\\u00e9t\\u00e9 \\t\""}}),
     [](R r) {
       EXPECT_EQ(r.user_name, "J. \"Q\" Smith");
       EXPECT_EQ(r.user_code, "ab");
       EXPECT_EQ(r.product_name, "\u00e9t\u00e9 \t");
     }},
    {"release notations",
     record_text({{"major_release", "4294967295"}, {"minor_release", "0x10"}}),
     [](R r) {
       EXPECT_EQ(r.major_release, 4294967295u);
       EXPECT_EQ(r.minor_release, 16u);
     }},
    {"release zero forms", record_text({{"major_release", "-0"}, {"minor_release", "0b1_0"}}),
     [](R r) {
       EXPECT_EQ(r.major_release, 0u);
       EXPECT_EQ(r.minor_release, 2u);
     }},
    {"lid forms 32 digits", record_text({{"lid", "\"0123456789ABCDEF0123456789ABCDEF\""}}),
     [](R r) { EXPECT_EQ(r.lid, "01234567-89ab-cdef-0123-456789abcdef"); }},
    {"lid braced", record_text({{"lid", "'{a1b2c3d4-e5f6-4789-8abc-def012345678}'"}}),
     [](R r) { EXPECT_EQ(r.lid, "a1b2c3d4-e5f6-4789-8abc-def012345678"); }},
    {"lid urn", record_text({{"lid", "\"urn:uuid:a1b2c3d4-e5f6-4789-8abc-def012345678\""}}),
     [](R r) { EXPECT_EQ(r.lid, "a1b2c3d4-e5f6-4789-8abc-def012345678"); }},
    {"lid all zero", record_text({{"lid", "\"00000000-0000-0000-0000-000000000000\""}}),
     [](R r) { EXPECT_EQ(r.lid, "00000000-0000-0000-0000-000000000000"); }},
    {"lid other text replaced", record_text({{"lid", "\"urn:uuid:0123456789abcdef0123456789abcdef\""}}),
     [](R r) { EXPECT_TRUE(is_version4_text(r.lid)) << r.lid; }},
    {"lid empty replaced", record_text({{"lid", "\"\""}}),
     [](R r) { EXPECT_TRUE(is_version4_text(r.lid)) << r.lid; }},
    {"infinite dates",
     record_text({{"support_stop", "inf"}, {"valid_thru", "+inf"}}),
     [](R r) {
       EXPECT_EQ(r.support_stop, LicenseDate(max_date));
       EXPECT_EQ(r.valid_thru, LicenseDate(max_date));
     }},
    {"range ends as text",
     record_text({{"license_start", "\"-262144-01-01\""},
                  {"support_start", "\"+262143-12-31\""},
                  {"valid_thru", "\"+262143-12-31\""}}),
     [](R r) {
       EXPECT_EQ(r.license_start, LicenseDate(min_date));
       EXPECT_EQ(r.support_start, LicenseDate(max_date));
       EXPECT_EQ(r.valid_thru, LicenseDate(max_date));
     }},
    {"blanks in the ISO form",
     record_text({{"license_start", "\" 2024 - 01 - 05 \""}, {"support_start", "\" 2024- 1- 5\""}}),
     [](R r) {
       EXPECT_EQ(r.license_start, *kwm::date::from_ymd(2024, 1, 5));
       EXPECT_EQ(r.support_start, kwm::date::from_ymd(2024, 1, 5));
     }},
    {"start after stop stays", record_text({{"support_start", "\"2030-01-01\""}}),
     [](R r) { EXPECT_GT(*r.support_start, *r.support_stop); }},
    {"empty inline metrics", record_text({{"metrics", "{}"}}),
     [](R r) { EXPECT_EQ(r.metrics.size(), 0u); }},
    {"empty metrics section", record_text({{"metrics", kNone}}, "[metrics]\n"),
     [](R r) { EXPECT_EQ(r.metrics.size(), 0u); }},
    {"inline metrics",
     record_text({{"metrics",
                   "{ cpu = 4, \"\" = inf, Cpu = 0xFF, ram = 1_000, zero = -0, plus = +inf, "
                   "all = 4294967295, bits = 0b101, oct = 0o17 }"}}),
     [](R r) {
       EXPECT_EQ(sorted_entries(r.metrics),
                 (MetricEntries{{"", 4294967295u}, {"Cpu", 255}, {"all", 4294967295u},
                                {"bits", 5}, {"cpu", 4}, {"oct", 15}, {"plus", 4294967295u},
                                {"ram", 1000}, {"zero", 0}}));
     }},
    {"dotted metrics", "metrics.cpu = 4\nmetrics.ram = 16\n" + record_text({{"metrics", kNone}}),
     [](R r) {
       EXPECT_EQ(sorted_entries(r.metrics), (MetricEntries{{"cpu", 4}, {"ram", 16}}));
     }},
};

// Cases whose text is easier to write out whole.
std::vector<AcceptCase> accept_cases() {
  std::vector<AcceptCase> cases;
  for (const AcceptCase& c : kAcceptCases) {
    // Calling an empty std::function throws std::bad_function_call, so an entry without a check is
    // not handed to the test.
    if (c.check) cases.push_back(c);
  }
  cases.push_back({"quoted keys",
                   "'user_name' = \"a\"\n\"user_cod\\u0065\" = \"b\"\n\"edition\" = 'c'\n" +
                       record_text({{"user_name", kNone}, {"user_code", kNone}, {"edition", kNone}}),
                   [](R r) {
                     EXPECT_EQ(r.user_name, "a");
                     EXPECT_EQ(r.user_code, "b");
                     EXPECT_EQ(r.edition, "c");
                   }});
  cases.push_back({"escaped underscore in a key",
                   "\"user\\u005Fname\" = \"a\"\n" + record_text({{"user_name", kNone}}),
                   [](R r) { EXPECT_EQ(r.user_name, "a"); }});
  // Reverses the top-level keys but leaves the metrics section at the end, since its header would
  // otherwise swallow the keys behind it. Reading must not depend on field order.
  std::string reversed;
  for (auto it = kCompleteRecord.rbegin(); it != kCompleteRecord.rend(); ++it) {
    reversed += it->first + " = " + it->second + "\n";
  }
  cases.push_back({"keys in reverse order", reversed + kCompleteMetrics,
                   [](R r) { EXPECT_EQ(r.user_name, "John Smith"); }});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Documents, AcceptedRecordTest, testing::ValuesIn(accept_cases()));

// Reads one identical text twice. The identifier is made anew per read, so a caller that needs a
// stable one must keep the record it got.
TEST(LicenseRecord, GeneratedIdentifiersDifferBetweenReads) {
  const std::string text = record_text({{"lid", kNone}});
  const Result<LicenseDataSerialized, toml::Error> first = read_text_record(text);
  const Result<LicenseDataSerialized, toml::Error> second = read_text_record(text);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(is_version4_text(first->lid)) << first->lid;
  EXPECT_TRUE(is_version4_text(second->lid)) << second->lid;
  EXPECT_NE(first->lid, second->lid);
}

// ---- documents that fail: the message, the key path and what the position covers ----

struct RefuseCase {
  const char* name;
  // Also the reference for positions: the test cuts the located part out of this string by byte
  // offsets.
  std::string text;
  std::string message;
  // Names from the outside in, such as metrics then cpu. It is empty when the error belongs to the
  // document itself, as with unknown and absent keys.
  std::vector<std::string> key_path;
  std::optional<std::string> located;  // the text at the error's position; none: not checked
};

void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.name; }

class RefusedRecordTest : public testing::TestWithParam<RefuseCase> {};

TEST_P(RefusedRecordTest, FirstErrorWithPositionAndText) {
  const RefuseCase& c = GetParam();
  const Result<LicenseDataSerialized, toml::Error> record = read_text_record(c.text);
  ASSERT_FALSE(record.ok()) << "--- text ---\n" << c.text;
  const toml::Error& error = record.error();
  EXPECT_EQ(error.text(), c.message);
  EXPECT_EQ(error.key_path(), c.key_path);
  // The position and the text are dereferenced below, so a missing one has to end the test here.
  ASSERT_TRUE(error.span().has_value());
  ASSERT_TRUE(error.document_text().has_value());
  EXPECT_EQ(*error.document_text(), c.text);
  const toml::Span span = *error.span();
  // These two bounds protect the substr below: a start beyond the end would wrap the unsigned
  // length, and a start beyond the text would throw std::out_of_range.
  ASSERT_LE(span.start, span.end);
  ASSERT_LE(span.end, c.text.size());
  if (c.located) {
    EXPECT_EQ(c.text.substr(span.start, span.end - span.start), *c.located);
  }
  // An error that carries both position and text is rendered with its line and column, unlike the
  // short form of an error made from a message alone.
  EXPECT_TRUE(message_text(error).starts_with("TOML parse error at line ")) << message_text(error);
}

// The eighteen field names in the same order as kCompleteRecord, followed by metrics. Adding,
// renaming or moving a field of the record changes this message.
const std::string kUnknownList =
    "expected one of `hid`, `system_uuid`, `lid`, `license_start`, `support_start`, "
    "`support_stop`, `user_name`, `user_code`, `product_name`, `product_code`, `bargain_code`, "
    "`major_release`, `minor_release`, `edition`, `license_type`, `product_type`, `valid_thru`, "
    "`metrics`";
// The part of a text that the top-level table covers: up to the end of the last value before the
// first header (every text here ends with a line feed).
std::string top_level_part(const std::string& text) {
  // Looks for a bracket at the start of a line, so "hid = 'a'\n[license_start.part]\n" gives "hid
  // = 'a'". A text without a header just loses its last line feed. A header on the very first line
  // is not found, and neither may a value have a line beginning with a bracket.
  const std::size_t header = text.find("\n[");
  return text.substr(0, header == std::string::npos ? text.size() - 1 : header);
}

const std::string kNoMatch = "data did not match any variant of untagged enum DesResult";

// Single key values, each in an otherwise complete record, with a position at the value.
struct ValueCase {
  const char* name;
  const char* key;
  // TOML source, not the value it means: a string brings its own quotes. The same characters are
  // then expected at the error's position.
  const char* value;
  std::string message;
};

// The date fields differ in strictness. For valid_thru a number gives "invalid date value" and a
// date literal or boolean gives the untagged enum message, while license_start names the type it
// found or the exact fault in the text. A date literal for metrics is entered as a map whose entry
// is a string, hence a message about a u32 and not about a map.
const ValueCase kValueCases[] = {
    {"release -1", "major_release", "-1", "invalid value: integer `-1`, expected u32"},
    {"release 2^32", "major_release", "4294967296",
     "invalid value: integer `4294967296`, expected u32"},
    {"release 5.0", "major_release", "5.0", "invalid type: floating point `5`, expected u32"},
    {"release inf", "minor_release", "inf", "invalid type: floating point `inf`, expected u32"},
    {"release string", "major_release", "\"5\"", "invalid type: string \"5\", expected u32"},
    {"user_name 42", "user_name", "42", "invalid type: integer `42`, expected a string"},
    {"user_name 5.0", "user_name", "5.0", "invalid type: floating point `5`, expected a string"},
    {"user_name true", "user_name", "true", "invalid type: boolean `true`, expected a string"},
    {"user_name date", "user_name", "2024-01-05", "invalid type: map, expected a string"},
    {"user_name array", "user_name", "[1]", "invalid type: sequence, expected a string"},
    {"user_name inline table", "user_name", "{ first = 1 }",
     "invalid type: map, expected a string"},
    {"hid 42", "hid", "42", "invalid type: integer `42`, expected a string"},
    {"system_uuid 42", "system_uuid", "42", "invalid type: integer `42`, expected a string"},
    {"lid date", "lid", "2024-01-05", kNoMatch},
    {"lid datetime", "lid", "2024-01-05T10:00:00Z", kNoMatch},
    {"lid integer", "lid", "1", kNoMatch},
    {"lid float", "lid", "1.5", kNoMatch},
    {"lid boolean", "lid", "false", kNoMatch},
    {"lid array", "lid", "[]", kNoMatch},
    {"lid inline table", "lid", "{}", kNoMatch},
    {"support_start inf", "support_start", "inf", "invalid date value"},
    {"support_start pattern", "support_start", "\"2024-01-05 \"", "invalid date value"},
    {"support_stop -inf", "support_stop", "-inf", "invalid date value"},
    {"valid_thru nan", "valid_thru", "nan", "invalid date value"},
    {"valid_thru 1.5", "valid_thru", "1.5", "invalid date value"},
    {"valid_thru integer", "valid_thru", "20240105", "invalid date value"},
    {"valid_thru date literal", "valid_thru", "2024-01-05", kNoMatch},
    {"valid_thru true", "valid_thru", "true", kNoMatch},
    {"valid_thru empty array", "valid_thru", "[]", kNoMatch},
    {"valid_thru empty inline table", "valid_thru", "{}", kNoMatch},
    {"valid_thru 12345", "valid_thru", "\"12345-01-01\"", "invalid date value"},
    {"valid_thru leap", "valid_thru", "\"1900-02-29\"", "invalid date value"},
    {"license_start integer", "license_start", "20240105",
     "invalid type: integer `20240105`, expected a formatted date string"},
    {"license_start date literal", "license_start", "2024-01-05",
     "invalid type: map, expected a formatted date string"},
    {"license_start empty", "license_start", "\"\"", "premature end of input"},
    {"license_start slashes", "license_start", "\"2024/01/05\"",
     "input contains invalid characters"},
    {"license_start time", "license_start", "\"2024-01-05T10:00:00\"", "trailing input"},
    {"license_start huge year", "license_start", "\"+12345678901-01-01\"",
     "input is out of range"},
    {"license_start 12345", "license_start", "\"12345-01-01\"",
     "input contains invalid characters"},
    {"license_start month 13", "license_start", "\"2024-13-01\"", "input is out of range"},
    {"metrics empty array", "metrics", "[]", "invalid type: sequence, expected a map"},
    {"metrics integer", "metrics", "5", "invalid type: integer `5`, expected a map"},
    {"metrics local date", "metrics", "2030-01-01",
     "invalid type: string \"2030-01-01\", expected any u32 or inf"},
    {"metrics offset datetime", "metrics", "1979-05-27 07:32:00Z",
     "invalid type: string \"1979-05-27T07:32:00Z\", expected any u32 or inf"},
    {"metrics local time with fraction", "metrics", "07:32:00.500",
     "invalid type: string \"07:32:00.5\", expected any u32 or inf"},
    {"metrics datetime with offset", "metrics", "1979-05-27T00:32:00.999999-07:00",
     "invalid type: string \"1979-05-27T00:32:00.999999-07:00\", expected any u32 or inf"},
};

std::vector<RefuseCase> refuse_cases() {
  std::vector<RefuseCase> cases;
  for (const ValueCase& v : kValueCases) {
    // One row yields the whole expectation: the key path is the key alone, and the position covers
    // the value as written.
    cases.push_back({v.name, record_text({{v.key, v.value}}), v.message, {v.key}, v.value});
  }
  // Metric entries: the key path names the entry, the position its value.
  const struct {
    const char* name;
    const char* value;
    std::string message;
  } metric_values[] = {
      {"2^32", "4294967296", "invalid digital value"},
      {"-1", "-1", "invalid digital value"},
      {"-inf", "-inf", "invalid digital value"},
      {"nan", "nan", "invalid digital value"},
      {"+nan", "+nan", "invalid digital value"},
      {"-nan", "-nan", "invalid digital value"},
      {"1.0", "1.0", "invalid digital value"},
      {"0.0", "0.0", "invalid digital value"},
      {"4294967295.0", "4294967295.0", "invalid digital value"},
      {"string inf", "\"inf\"", "invalid type: string \"inf\", expected any u32 or inf"},
      {"string 10", "'10'", "invalid type: string \"10\", expected any u32 or inf"},
      {"true", "true", "invalid type: boolean `true`, expected any u32 or inf"},
      {"false", "false", "invalid type: boolean `false`, expected any u32 or inf"},
      {"local date", "2030-01-01", "invalid type: map, expected any u32 or inf"},
      {"array", "[1, 2]", "invalid type: sequence, expected any u32 or inf"},
      {"inline table", "{ a = 1 }", "invalid type: map, expected any u32 or inf"},
  };
  for (const auto& m : metric_values) {
    // The valid entry ok = 1 stands before the bad one, which shows that reading goes on past good
    // entries and that the path names the entry at fault.
    cases.push_back({m.name, record_text({{"metrics", kNone}}, std::string("[metrics]\nok = 1\ncpu = ") + m.value + "\n"),
                     m.message, {"metrics", "cpu"}, m.value});
  }
  const std::string tail_section = record_text({{"metrics", kNone}});
  // The header is still open when edition is written, so it counts as a metric called edition. The
  // proper edition key above the header is a different key and causes no duplicate.
  cases.push_back({"edition after the metrics header", tail_section + "[metrics]\nedition = \"pro\"\n",
                   "invalid type: string \"pro\", expected any u32 or inf", {"metrics", "edition"},
                   "\"pro\""});
  // Both entries are bad, and the one written first is reported. The inline table in the next case
  // follows the same rule.
  cases.push_back({"first of two bad metric entries",
                   tail_section + "[metrics]\na = -1\nb = true\n", "invalid digital value",
                   {"metrics", "a"}, "-1"});
  cases.push_back({"first of two bad inline metric entries",
                   record_text({{"metrics", "{ a = true, b = -1 }"}}),
                   "invalid type: boolean `true`, expected any u32 or inf", {"metrics", "a"},
                   "true"});
  // A table made by a dotted key has no position: the error passes on to the enclosing value,
  // the metrics section; when that has none either, to the top-level table.
  {
    // Here a is a table without a position, so the error takes that of the [metrics] section,
    // header included.
    const std::string top = record_text({{"metrics", kNone}});
    cases.push_back({"dotted key inside metrics", top + "[metrics]\na.b = 1\n",
                     "invalid type: map, expected any u32 or inf", {"metrics", "a"},
                     "[metrics]\na.b = 1"});
    // With metrics dotted as well, two levels lack a position and the error covers the top-level
    // values up to the end of the last one.
    const std::string dotted = "metrics.a.b = 1\n" + top;
    cases.push_back({"dotted key inside dotted metrics", dotted,
                     "invalid type: map, expected any u32 or inf", {"metrics", "a"},
                     top_level_part(dotted)});
  }
  // Unlike a dotted key, a table with its own header has a position, which runs from the header to
  // the end of its last value.
  cases.push_back({"section below metrics",
                   tail_section + "[metrics]\nok = 1\n[metrics.extra]\nx = 1\n",
                   "invalid type: map, expected any u32 or inf", {"metrics", "extra"},
                   "[metrics.extra]\nx = 1"});
  cases.push_back({"metrics only as the parent of a deeper header",
                   tail_section + "[metrics.extra]\nx = 1\n",
                   "invalid type: map, expected any u32 or inf", {"metrics", "extra"},
                   "[metrics.extra]\nx = 1"});
  {
    // license_start exists just because a deeper header implies it, so it has no position and the
    // error falls back to the top-level table, which covers the hid line alone.
    const std::string text = "hid = 'a'\n[license_start.part]\nx = 1\n";
    cases.push_back({"date only as the parent of a deeper header", text,
                     "invalid type: map, expected a formatted date string", {"license_start"},
                     "hid = 'a'"});
  }
  // No position text is given, so the test checks the message and the path but leaves the extent
  // of the position open.
  cases.push_back({"array of tables below metrics",
                   tail_section + "[metrics]\nok = 1\n[[metrics.list]]\nx = 1\n",
                   "invalid type: sequence, expected any u32 or inf", {"metrics", "list"},
                   std::nullopt});
  cases.push_back({"array of tables as metrics", tail_section + "[[metrics]]\nx = 1\n",
                   "invalid type: sequence, expected a map", {"metrics"}, std::nullopt});
  // Unknown keys.
  cases.push_back({"HID", "HID = 1\n" + record_text(), "unknown field `HID`, " + kUnknownList, {},
                   "HID"});
  // The message shows the key as unquoted, with its leading blank, while the position covers the
  // quotes too. Names are not trimmed before they are compared.
  cases.push_back({"quoted key with a blank", "\" user_name\" = 'x'\n" + record_text(),
                   "unknown field ` user_name`, " + kUnknownList, {}, "\" user_name\""});
  // Keys are handled in document order, so whichever problem comes first is reported. The case
  // after this one swaps the two lines and gets the other error.
  cases.push_back({"unknown key before a bad value",
                   "extra = 1\nuser_name = 42\n" + record_text({{"user_name", kNone}}),
                   "unknown field `extra`, " + kUnknownList, {}, "extra"});
  cases.push_back({"bad value before an unknown key",
                   "user_name = 42\nextra = 1\n" + record_text({{"user_name", kNone}}),
                   "invalid type: integer `42`, expected a string", {"user_name"}, "42"});
  // Absent keys are settled after the present ones have been read, so a text lacking nearly
  // everything still reports its unknown key.
  cases.push_back({"unknown key wins over absent keys", "extra = 1\n",
                   "unknown field `extra`, " + kUnknownList, {}, "extra"});
  cases.push_back({"bad value wins over absent keys", "user_name = 42\n",
                   "invalid type: integer `42`, expected a string", {"user_name"}, "42"});
  cases.push_back({"section for a text key", "[user_name]\nfirst = 'J'\n",
                   "invalid type: map, expected a string", {"user_name"},
                   "[user_name]\nfirst = 'J'"});
  // Absent keys, settled in field order, located at the top-level table.
  cases.push_back({"empty document", "", "missing field `license_start`", {}, ""});
  {
    // Two keys are missing, and user_name is reported because it comes first in field order.
    const std::string text = record_text({{"user_name", kNone}, {"metrics", kNone}});
    cases.push_back({"user_name before metrics", text, "missing field `user_name`", {},
                     top_level_part(text)});
  }
  {
    // lid precedes license_start in field order, but an absent lid is generated and does not count
    // as missing, so license_start is the first one reported.
    const std::string text = record_text({{"lid", kNone}, {"license_start", kNone}});
    cases.push_back({"license_start after a generated lid", text,
                     "missing field `license_start`", {}, top_level_part(text)});
  }
  {
    const std::string text = record_text({{"valid_thru", kNone}, {"metrics", kNone}});
    cases.push_back({"valid_thru", text, "missing field `valid_thru`", {},
                     top_level_part(text)});
  }
  {
    const std::string text = record_text({{"metrics", kNone}});
    cases.push_back({"metrics", text, "missing field `metrics`", {},
                     top_level_part(text)});
  }
  {
    const std::string text = record_text({{"major_release", kNone}, {"minor_release", kNone}});
    cases.push_back({"major_release", text, "missing field `major_release`", {},
                     top_level_part(text)});
  }
  // The dotted table has no position of its own, so the located text is the top-level line, not
  // just the key or the number.
  cases.push_back({"license_start as a dotted table", "license_start.year = 2024\n",
                   "invalid type: map, expected a formatted date string", {"license_start"},
                   "license_start.year = 2024"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Documents, RefusedRecordTest, testing::ValuesIn(refuse_cases()));

// ---- rendered reports, whole ----

struct ReportCase {
  const char* name;
  std::string text;
  // The full rendering, line feeds included. Excerpt lines and caret padding are part of the
  // comparison.
  std::string report;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class RecordReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(RecordReportTest, RendersExactly) {
  const ReportCase& c = GetParam();
  const Result<LicenseDataSerialized, toml::Error> record = read_text_record(c.text);
  ASSERT_FALSE(record.ok());
  EXPECT_EQ(message_text(record.error()), c.report);
}

// The counts passed to these helpers come from the excerpt. For a value, the blanks are one for
// the gap after the bar plus the characters before the value, which equals its column number.
std::string carets(std::size_t count) { return std::string(count, '^'); }
std::string blanks(std::size_t count) { return std::string(count, ' '); }

std::vector<ReportCase> report_cases() {
  std::vector<ReportCase> cases;
  // The position is empty here, yet one caret is still drawn so that the report points somewhere.
  cases.push_back({"empty text", "",
                   "TOML parse error at line 1, column 1\n"
                   "  |\n"
                   "1 | \n"
                   "  | ^\n"
                   "missing field `license_start`\n"});
  // The top-level table spans both lines, but the excerpt shows the first one and the carets stop
  // at its 17 characters.
  cases.push_back({"worked example", "major_release = 1\nminor_release = 2\n",
                   "TOML parse error at line 1, column 1\n"
                   "  |\n"
                   "1 | major_release = 1\n"
                   "  | " + carets(17) + "\n"
                   "missing field `license_start`\n"});
  // No top-level value stands before the header, so the table's position is empty at the start of
  // the text and gets a single caret, not a mark under the header.
  cases.push_back({"starts with a header", "[metrics]\ncpu = 1\n",
                   "TOML parse error at line 1, column 1\n"
                   "  |\n"
                   "1 | [metrics]\n"
                   "  | ^\n"
                   "missing field `license_start`\n"});
  cases.push_back({"only comments before the header", "# a license\n# more\n[metrics]\n",
                   "TOML parse error at line 1, column 1\n"
                   "  |\n"
                   "1 | # a license\n"
                   "  | ^\n"
                   "missing field `license_start`\n"});
  {
    // A first line of 40 bytes; top-level values down to line 20.
    std::string text = "user_name = \"" + std::string(26, 'x') + "\"\n";
    // 13 bytes up to the opening quote, 26 letters, the closing quote and the line feed make 41.
    // The excerpt drops the line feed and keeps 40.
    EXPECT_EQ(text.size(), 41u);
    for (int i = 2; i <= 20; ++i) text += "# line " + std::to_string(i) + "\n";
    text += "user_code = 'c'\n";
    cases.push_back({"carets stop at the excerpt", text,
                     "TOML parse error at line 1, column 1\n"
                     "  |\n"
                     "1 | " + text.substr(0, 40) + "\n"
                     "  | " + carets(40) + "\n"
                     "missing field `license_start`\n"});
  }
  {
    std::string text;
    for (int i = 1; i <= 11; ++i) text += "# " + std::to_string(i) + "\n";
    text += "hid = 42\n";
    cases.push_back({"line 12", text,
                     "TOML parse error at line 12, column 7\n"
                     "   |\n"
                     "12 | hid = 42\n"
                     "   |" + blanks(7) + "^^\n"
                     "invalid type: integer `42`, expected a string\n"});
  }
  {
    std::string text;
    for (int i = 1; i <= 99; ++i) text += "\n";
    text += "HID = 1\n";
    cases.push_back({"line 100", text,
                     "TOML parse error at line 100, column 1\n"
                     "    |\n"
                     "100 | HID = 1\n"
                     "    | ^^^\n"
                     "unknown field `HID`, " + kUnknownList + "\n"});
  }
  // The column counts characters: 20 stand before the value, so it is 21 although é takes two
  // bytes. The carets count bytes: two quotes and two characters of three bytes give 8.
  cases.push_back({"characters of several bytes", "metrics = { \"été\" = \"日本\" }\n",
                   "TOML parse error at line 1, column 21\n"
                   "  |\n"
                   "1 | metrics = { \"été\" = \"日本\" }\n"
                   "  |" + blanks(21) + carets(8) + "\n"
                   "invalid type: string \"日本\", expected any u32 or inf\n"});
  // The byte order mark counts as one character, which moves HID to column 2, and it is kept in
  // the excerpt.
  cases.push_back({"byte order mark", "\xEF\xBB\xBFHID = 1\n",
                   "TOML parse error at line 1, column 2\n"
                   "  |\n"
                   "1 | \xEF\xBB\xBFHID = 1\n"
                   "  |  ^^^\n"
                   "unknown field `HID`, " + kUnknownList + "\n"});
  // The line is split at the line feed, so the carriage return stays at the end of the excerpt. It
  // does not shift the column or add a caret.
  cases.push_back({"carriage returns", "# first\r\nuser_name = 42\r\n",
                   "TOML parse error at line 2, column 13\n"
                   "  |\n"
                   "2 | user_name = 42\r\n"
                   "  |" + blanks(13) + "^^\n"
                   "invalid type: integer `42`, expected a string\n"});
  // The section's position also covers the year line, but the carets end with the header's 15
  // characters. The bad section is reported before the many absent keys.
  cases.push_back({"section for a date", "hid = 'a'\n[license_start]\nyear = 2024\n",
                   "TOML parse error at line 2, column 1\n"
                   "  |\n"
                   "2 | [license_start]\n"
                   "  | " + carets(15) + "\n"
                   "invalid type: map, expected a formatted date string\n"});
  // 25 is the length of the whole line, because the position is that of the top-level table.
  cases.push_back({"date as a dotted table", "license_start.year = 2024\n",
                   "TOML parse error at line 1, column 1\n"
                   "  |\n"
                   "1 | license_start.year = 2024\n"
                   "  | " + carets(25) + "\n"
                   "invalid type: map, expected a formatted date string\n"});
  cases.push_back({"metric entry in a section", "[metrics]\ncpu = -1\n",
                   "TOML parse error at line 2, column 7\n"
                   "  |\n"
                   "2 | cpu = -1\n"
                   "  |" + blanks(7) + "^^\n"
                   "invalid digital value\n"});
  // The untagged enum message names neither the type found nor the one expected, so the ten carets
  // under the date are what leads a reader to the cause.
  cases.push_back({"lid not a string", "lid = 2024-01-05\n",
                   "TOML parse error at line 1, column 7\n"
                   "  |\n"
                   "1 | lid = 2024-01-05\n"
                   "  |" + blanks(7) + carets(10) + "\n"
                   "data did not match any variant of untagged enum DesResult\n"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Documents, RecordReportTest, testing::ValuesIn(report_cases()));

// This error comes from toml::parse, and the record reader is not reached. The column is left
// open, and the key message is searched for inside the report, so the parser's layout may vary
// around it.
TEST(RecordReport, RepeatedKeyIsRefusedByTheParser) {
  const Result<LicenseDataSerialized, toml::Error> record =
      read_text_record("user_name = 'a'\nuser_name = 'b'\n");
  ASSERT_FALSE(record.ok());
  const std::string report = message_text(record.error());
  EXPECT_TRUE(report.starts_with("TOML parse error at line 2, column ")) << report;
  EXPECT_NE(report.find("duplicate key `user_name` in document root"), std::string::npos)
      << report;
}

}  // namespace
}  // namespace kwm::license
