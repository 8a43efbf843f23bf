// Runs the public TOML 1.0 test suite in-process: every valid case must decode to the document of
// its tagged JSON file (floats and datetimes compared by value, key order free), every invalid
// case must be refused with a positioned report.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "toml/toml.hpp"
#include "support/conformance_dir.hpp"
#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;
using kwm::toml::Datetime;
using kwm::toml::Entry;
using kwm::toml::Table;
using kwm::toml::Value;
using kwm::toml::ValueKind;

// Set once while the program's statics are initialised, so changing the environment variable from
// inside a test has no effect on it.
const fs::path kSuite = kwm::test_support::conformance_dir(KWM_CONFORMANCE_DIR) / "toml-test" / "tests";

// --- a small JSON reader, enough for the suite's expected documents ---

using kwm::test_support::Json;
using kwm::test_support::JsonReader;
using kwm::test_support::read_file;

// In the expected documents a scalar is an object with exactly the string members "type" and
// "value". A real table that happens to have keys of those names is not mistaken for one, because
// its members are themselves tagged objects and not plain strings.
bool is_scalar_tag(const Json& json) {
  if (json.kind != Json::Kind::Object || json.members.size() != 2) return false;
  const auto type = json.members.find("type");
  const auto value = json.members.find("value");
  return type != json.members.end() && value != json.members.end() && type->second.kind == Json::Kind::String &&
         value->second.kind == Json::Kind::String;
}

// Returns false when the text is not a float in full; the caller then reports the value as
// different. The special names are handled first, and the sign of a nan is dropped since it is not
// compared.
bool parse_expected_float(const std::string& text, double& out) {
  if (text == "nan" || text == "+nan" || text == "-nan") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (text == "inf" || text == "+inf") {
    out = std::numeric_limits<double>::infinity();
    return true;
  }
  if (text == "-inf") {
    out = -std::numeric_limits<double>::infinity();
    return true;
  }
  // std::from_chars accepts neither underscores nor a leading plus, so "+1_000.5" is reduced to
  // "1000.5" before the conversion.
  std::string digits;
  for (const char c : text) {
    if (c != '_') digits += c;
  }
  if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  // The end pointer must reach the end of the text; otherwise "1.5x" would pass as 1.5. An empty
  // text fails through the error code.
  return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

// The expected datetime text, read back with the parser itself; compared field by field, with Z
// and +00:00 equal.
bool same_datetime(const Datetime& actual, const std::string& expected_text) {
  // The text becomes the value of a one-key document, such as `v = 1979-05-27`. If the parser
  // refuses it the result is false, which shows up as a differing value.
  auto parsed = kwm::toml::parse("v = " + expected_text);
  if (!parsed) return false;
  const Entry* entry = parsed->root.find("v");
  if (entry == nullptr || !entry->value.is_datetime()) return false;
  const Datetime& expected = entry->value.as_datetime();
  // Presence is compared before content. Once this check has passed, a part present in the actual
  // value is also present in the expected one, so the dereferences below are valid.
  if (actual.date.has_value() != expected.date.has_value() || actual.time.has_value() != expected.time.has_value() ||
      actual.offset.has_value() != expected.offset.has_value()) {
    return false;
  }
  if (actual.date && (actual.date->year != expected.date->year || actual.date->month != expected.date->month ||
                      actual.date->day != expected.date->day)) {
    return false;
  }
  if (actual.time && (actual.time->hour != expected.time->hour || actual.time->minute != expected.time->minute ||
                      actual.time->second != expected.time->second ||
                      actual.time->nanosecond != expected.time->nanosecond)) {
    return false;
  }
  // Offsets are compared as minutes, so +05:30 is 330 on both sides; whether the offset was
  // written as Z is left out.
  return !actual.offset || actual.offset->minutes == expected.offset->minutes;
}

// Declared ahead because compare and compare_table call each other down the nesting of the
// document.
void compare(const Value& value, const Json& json, const std::string& where, std::vector<std::string>& faults);

// Adds differences to faults and carries on where it can, so one run shows what is wrong with a
// case. The path in where grows with the descent, as in `valid/x.toml.a.b[2]`.
void compare_table(const Table& table, const Json& json, const std::string& where, std::vector<std::string>& faults) {
  // A tagged scalar is a JSON object too, so the kind alone would let a table be matched against a
  // scalar.
  if (json.kind != Json::Kind::Object || is_scalar_tag(json)) {
    faults.push_back(where + ": a table where the expected document has something else");
    return;
  }
  // A wrong count does not end the comparison, because the loop below can still name the missing
  // keys. Keys the document has in excess show up through this count alone. With equal counts and
  // every expected key found, the key sets are the same.
  if (table.entries().size() != json.members.size()) {
    faults.push_back(where + ": " + std::to_string(table.entries().size()) + " keys, expected " +
                     std::to_string(json.members.size()));
  }
  for (const auto& [key, member] : json.members) {
    const Entry* entry = table.find(key);
    if (entry == nullptr) {
      faults.push_back(where + ": key `" + key + "` missing");
      continue;
    }
    compare(entry->value, member, where + "." + key, faults);
  }
}

void compare(const Value& value, const Json& json, const std::string& where, std::vector<std::string>& faults) {
  if (value.is_table()) return compare_table(value.as_table(), json, where, faults);
  if (value.is_array()) {
    // Arrays of different length stop here: their elements do not line up, and the loop below
    // indexes both by the same counter.
    if (json.kind != Json::Kind::Array || json.items.size() != value.as_array().size()) {
      faults.push_back(where + ": array differs in shape");
      return;
    }
    for (std::size_t i = 0; i < json.items.size(); ++i) {
      compare(value.as_array()[i], json.items[i], where + "[" + std::to_string(i) + "]", faults);
    }
    return;
  }
  // After this check both members exist and are strings, so the at() calls below cannot throw.
  if (!is_scalar_tag(json)) {
    faults.push_back(where + ": a scalar where the expected document has something else");
    return;
  }
  const std::string& type = json.members.at("type").text;
  const std::string& text = json.members.at("value").text;
  bool same = false;
  // The tag and the kind must both agree, so an integer 1 does not pass for a float 1.0. A kind
  // with no case of its own leaves same false and is reported.
  switch (value.kind()) {
    case ValueKind::String:
      same = type == "string" && value.as_string() == text;
      break;
    case ValueKind::Integer: {
      std::int64_t expected = 0;
      // std::from_chars refuses a leading plus, so it is stepped over. On an empty text the index
      // reads the terminating null, and the conversion then fails.
      const auto result = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), text.data() + text.size(), expected);
      same = type == "integer" && result.ec == std::errc() && expected == value.as_integer();
      break;
    }
    case ValueKind::Float: {
      // NaN is unequal to itself, so two NaNs are matched by isnan before the ordinary comparison.
      double expected = 0;
      same = type == "float" && parse_expected_float(text, expected) &&
             ((std::isnan(expected) && std::isnan(value.as_float())) || expected == value.as_float());
      break;
    }
    case ValueKind::Boolean:
      same = type == "bool" && text == (value.as_boolean() ? "true" : "false");
      break;
    case ValueKind::OffsetDateTime:
      same = type == "datetime" && same_datetime(value.as_datetime(), text);
      break;
    case ValueKind::LocalDateTime:
      same = type == "datetime-local" && same_datetime(value.as_datetime(), text);
      break;
    case ValueKind::LocalDate:
      same = type == "date-local" && same_datetime(value.as_datetime(), text);
      break;
    case ValueKind::LocalTime:
      same = type == "time-local" && same_datetime(value.as_datetime(), text);
      break;
    default:
      break;
  }
  if (!same) faults.push_back(where + ": value differs from " + type + " " + text);
}

// Reads the suite's own list of file names and keeps the .toml entries under one prefix. A list
// that cannot be opened yields an empty vector, which the tests treat as a failure.
std::vector<std::string> suite_cases(std::string_view prefix) {
  std::vector<std::string> cases;
  std::ifstream list(kSuite / "files-toml-1.0.0");
  std::string line;
  while (std::getline(list, line)) {
    // The length is tested before the suffix, since size() - 5 would wrap around on a shorter
    // line.
    if (line.rfind(prefix, 0) == 0 && line.size() > 5 && line.compare(line.size() - 5, 5, ".toml") == 0) {
      cases.push_back(line);
    }
  }
  return cases;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so from a helper
// function it would leave the helper and the test would run on.
#define REQUIRE_SUITE()                                                                        \
  if (!fs::exists(kSuite / "files-toml-1.0.0")) {                                              \
    GTEST_SKIP() << "conformance suite not found at " << kSuite.string()                       \
                 << kwm::test_support::kConformanceDirHint;                                    \
  }

TEST(TomlConformance, ValidCasesDecodeToTheirJson) {
  REQUIRE_SUITE();
  const std::vector<std::string> cases = suite_cases("valid/");
  ASSERT_FALSE(cases.empty());
  std::size_t passed = 0;
  for (const std::string& name : cases) {
    // Swaps the five characters of ".toml" for ".json", so valid/a.toml is compared with
    // valid/a.json.
    const std::string json_name = name.substr(0, name.size() - 5) + ".json";
    const std::optional<Json> expected = JsonReader(read_file(kSuite / json_name)).read();
    // An unreadable expected document ends the whole test, while a refused or differing case below
    // is recorded and the loop goes on.
    ASSERT_TRUE(expected) << "cannot read " << json_name;
    auto parsed = kwm::toml::parse(read_file(kSuite / name));
    if (!parsed) {
      ADD_FAILURE() << name << " refused:\n" << kwm::message_text(parsed.error());
      continue;
    }
    std::vector<std::string> faults;
    compare_table(parsed->root, *expected, name, faults);
    if (!faults.empty()) {
      std::string all;
      for (const std::string& fault : faults) all += fault + "\n";
      ADD_FAILURE() << all;
      continue;
    }
    ++passed;
  }
  std::cout << "valid cases passed: " << passed << "/" << cases.size() << "\n";
  EXPECT_EQ(passed, cases.size());
}

TEST(TomlConformance, InvalidCasesAreRefused) {
  REQUIRE_SUITE();
  const std::vector<std::string> cases = suite_cases("invalid/");
  ASSERT_FALSE(cases.empty());
  std::size_t refused = 0;
  for (const std::string& name : cases) {
    // read_file gives an empty text for a missing file, and an empty document is valid TOML, so a
    // file that is listed but absent would show up here as accepted.
    auto parsed = kwm::toml::parse(read_file(kSuite / name));
    if (parsed) {
      ADD_FAILURE() << name << " was accepted";
      continue;
    }
    const std::string report = kwm::message_text(parsed.error());
    // A report without the positioned heading fails the test, yet the case still counts as refused
    // below, so the printed total is about refusals alone.
    EXPECT_EQ(report.rfind("TOML parse error at line ", 0), 0U) << name << "\n" << report;
    ++refused;
  }
  std::cout << "invalid cases refused: " << refused << "/" << cases.size() << "\n";
  EXPECT_EQ(refused, cases.size());
}

}  // namespace
