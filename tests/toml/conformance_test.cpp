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
#include <sstream>
#include <string>
#include <vector>

#include "toml/toml.hpp"
#include "unicode/utf8.hpp"

namespace {

namespace fs = std::filesystem;
using kwm::toml::Datetime;
using kwm::toml::Entry;
using kwm::toml::Table;
using kwm::toml::Value;
using kwm::toml::ValueKind;

const fs::path kSuite = fs::path(KWM_CONFORMANCE_DIR) / "toml-test" / "tests";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// --- a small JSON reader, enough for the suite's expected documents ---

struct Json {
  enum class Type { Null, Boolean, Number, String, Array, Object } type = Type::Null;
  std::string text;  // string contents, or the number's literal text
  std::vector<Json> elements;
  std::map<std::string, Json> members;
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool read(Json& out) {
    if (!value(out)) return false;
    blank();
    return pos_ == text_.size();
  }

 private:
  void blank() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }
  bool value(Json& out) {
    blank();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') {
      out.type = Json::Type::Object;
      ++pos_;
      blank();
      if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
      while (true) {
        blank();
        std::string key;
        if (!string(key)) return false;
        blank();
        if (pos_ >= text_.size() || text_[pos_] != ':') return false;
        ++pos_;
        Json member;
        if (!value(member)) return false;
        out.members[key] = std::move(member);
        blank();
        if (pos_ < text_.size() && text_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
        return false;
      }
    }
    if (c == '[') {
      out.type = Json::Type::Array;
      ++pos_;
      blank();
      if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
      while (true) {
        Json element;
        if (!value(element)) return false;
        out.elements.push_back(std::move(element));
        blank();
        if (pos_ < text_.size() && text_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
        return false;
      }
    }
    if (c == '"') {
      out.type = Json::Type::String;
      return string(out.text);
    }
    for (const std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(pos_, word.size()) == word) {
        out.type = word == "null" ? Json::Type::Null : Json::Type::Boolean;
        out.text = word;
        pos_ += word.size();
        return true;
      }
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() && std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos) ++pos_;
    if (pos_ == start) return false;
    out.type = Json::Type::Number;
    out.text = text_.substr(start, pos_ - start);
    return true;
  }
    bool hex4(std::uint32_t& code) {
    if (pos_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      code <<= 4;
      if (h >= '0' && h <= '9') code |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') code |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') code |= static_cast<std::uint32_t>(h - 'A' + 10);
      else return false;
    }
    return true;
  }
  bool string(std::string& out) {
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t code = 0;
          if (!hex4(code)) return false;
          if (code >= 0xD800 && code <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          kwm::unicode::append_utf8(out, static_cast<char32_t>(code));
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// --- comparison of a parsed document with the expected JSON ---

bool is_scalar_tag(const Json& json) {
  if (json.type != Json::Type::Object || json.members.size() != 2) return false;
  const auto type = json.members.find("type");
  const auto value = json.members.find("value");
  return type != json.members.end() && value != json.members.end() && type->second.type == Json::Type::String &&
         value->second.type == Json::Type::String;
}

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
  std::string digits;
  for (const char c : text) {
    if (c != '_') digits += c;
  }
  if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

// The expected datetime text, read back with the parser itself; compared field by field, with Z
// and +00:00 equal.
bool same_datetime(const Datetime& actual, const std::string& expected_text) {
  auto parsed = kwm::toml::parse("v = " + expected_text);
  if (!parsed) return false;
  const Entry* entry = parsed->root.find("v");
  if (entry == nullptr || !entry->value.is_datetime()) return false;
  const Datetime& expected = entry->value.as_datetime();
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
  return !actual.offset || actual.offset->minutes == expected.offset->minutes;
}

void compare(const Value& value, const Json& json, const std::string& where, std::vector<std::string>& faults);

void compare_table(const Table& table, const Json& json, const std::string& where, std::vector<std::string>& faults) {
  if (json.type != Json::Type::Object || is_scalar_tag(json)) {
    faults.push_back(where + ": a table where the expected document has something else");
    return;
  }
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
    if (json.type != Json::Type::Array || json.elements.size() != value.as_array().size()) {
      faults.push_back(where + ": array differs in shape");
      return;
    }
    for (std::size_t i = 0; i < json.elements.size(); ++i) {
      compare(value.as_array()[i], json.elements[i], where + "[" + std::to_string(i) + "]", faults);
    }
    return;
  }
  if (!is_scalar_tag(json)) {
    faults.push_back(where + ": a scalar where the expected document has something else");
    return;
  }
  const std::string& type = json.members.at("type").text;
  const std::string& text = json.members.at("value").text;
  bool same = false;
  switch (value.kind()) {
    case ValueKind::String:
      same = type == "string" && value.as_string() == text;
      break;
    case ValueKind::Integer: {
      std::int64_t expected = 0;
      const auto result = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), text.data() + text.size(), expected);
      same = type == "integer" && result.ec == std::errc() && expected == value.as_integer();
      break;
    }
    case ValueKind::Float: {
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

std::vector<std::string> suite_cases(std::string_view prefix) {
  std::vector<std::string> cases;
  std::ifstream list(kSuite / "files-toml-1.0.0");
  std::string line;
  while (std::getline(list, line)) {
    if (line.rfind(prefix, 0) == 0 && line.size() > 5 && line.compare(line.size() - 5, 5, ".toml") == 0) {
      cases.push_back(line);
    }
  }
  return cases;
}

#define REQUIRE_SUITE()                                                                        \
  if (!fs::exists(kSuite / "files-toml-1.0.0")) {                                              \
    GTEST_SKIP() << "conformance suite not found at " << kSuite.string()                       \
                 << " (set KWM_CONFORMANCE_DIR to the shared conformance folder)";             \
  }

TEST(TomlConformance, ValidCasesDecodeToTheirJson) {
  REQUIRE_SUITE();
  const std::vector<std::string> cases = suite_cases("valid/");
  ASSERT_FALSE(cases.empty());
  std::size_t passed = 0;
  for (const std::string& name : cases) {
    const std::string json_name = name.substr(0, name.size() - 5) + ".json";
    Json expected;
    const std::string json_text = read_file(kSuite / json_name);
    ASSERT_TRUE(JsonReader(json_text).read(expected)) << "cannot read " << json_name;
    auto parsed = kwm::toml::parse(read_file(kSuite / name));
    if (!parsed) {
      ADD_FAILURE() << name << " refused:\n" << kwm::message_text(parsed.error());
      continue;
    }
    std::vector<std::string> faults;
    compare_table(parsed->root, expected, name, faults);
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
    auto parsed = kwm::toml::parse(read_file(kSuite / name));
    if (parsed) {
      ADD_FAILURE() << name << " was accepted";
      continue;
    }
    const std::string report = kwm::message_text(parsed.error());
    EXPECT_EQ(report.rfind("TOML parse error at line ", 0), 0U) << name << "\n" << report;
    ++refused;
  }
  std::cout << "invalid cases refused: " << refused << "/" << cases.size() << "\n";
  EXPECT_EQ(refused, cases.size());
}

}  // namespace
