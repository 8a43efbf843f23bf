// Decoded values, tables and the datetime text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "toml/toml.hpp"

namespace {

using kwm::toml::Datetime;
using kwm::toml::Entry;
using kwm::toml::Table;
using kwm::toml::Value;
using kwm::toml::ValueKind;

// The value of key `v` in a one-line document.
struct Parsed {
  // Owns the whole document; the reference returned by value() points into it, so the Parsed
  // object must outlive its use.
  kwm::toml::Document document;
  // Needs key v to be present: find returns null for a missing key, and the result is dereferenced
  // without a check.
  const Value& value() const { return document.root.find("v")->value; }
};

// A refused literal is recorded as a failure and an empty document is returned. Callers therefore
// look for v before calling value(), and the remaining literals of a table are still tested.
Parsed parse_value(const std::string& literal) {
  auto result = kwm::toml::parse("v = " + literal + "\n");
  // The error is read only in the branch where parsing failed; a successful result holds none.
  EXPECT_TRUE(result) << literal << "\n" << (result ? "" : kwm::message_text(result.error()));
  if (!result) return Parsed{};
  return Parsed{std::move(*result)};
}

TEST(TomlValues, Integers) {
  // The rows include both ends of the 64-bit range. The smallest value has a magnitude of 2^63,
  // one more than the largest positive value, so it cannot be read as a positive number and
  // negated afterwards. The expected 0755 is a C++ octal literal, 493 in decimal.
  const struct {
    const char* literal;
    std::int64_t expected;
  } cases[] = {
      {"0", 0},
      {"+17", 17},
      {"-17", -17},
      {"1_000_000", 1000000},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"0x7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
      {"0xdead_beef", 0xdeadbeef},
      {"0o755", 0755},
      {"0b1101", 13},
      {"0x0", 0},
  };
  for (const auto& c : cases) {
    const Parsed parsed = parse_value(c.literal);
    // The failure has already been recorded by parse_value; going on would dereference a null
    // entry.
    if (!parsed.document.root.find("v")) continue;
    EXPECT_EQ(parsed.value().kind(), ValueKind::Integer) << c.literal;
    EXPECT_EQ(parsed.value().as_integer(), c.expected) << c.literal;
  }
}

TEST(TomlValues, Floats) {
  // Values are compared for exact equality: the literal and the C++ constant should both round to
  // the same nearest double, underscores and exponent form notwithstanding.
  const struct {
    const char* literal;
    double expected;
  } cases[] = {
      {"1.0", 1.0},
      {"-0.5", -0.5},
      {"5e+22", 5e22},
      {"1e06", 1e6},
      {"-2E-2", -0.02},
      {"6.626e-34", 6.626e-34},
      {"224_617.445_991", 224617.445991},
      {"1e-400", 0.0},  // below the smallest subnormal: zero, not an error
      {"inf", std::numeric_limits<double>::infinity()},
      {"+inf", std::numeric_limits<double>::infinity()},
      {"-inf", -std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    const Parsed parsed = parse_value(c.literal);
    if (!parsed.document.root.find("v")) continue;
    EXPECT_EQ(parsed.value().kind(), ValueKind::Float) << c.literal;
    EXPECT_EQ(parsed.value().as_float(), c.expected) << c.literal;
  }
  // NaN compares unequal even to itself, so these literals cannot go into the table above and are
  // tested with isnan.
  for (const char* literal : {"nan", "+nan", "-nan"}) {
    const Parsed parsed = parse_value(literal);
    if (!parsed.document.root.find("v")) continue;
    EXPECT_TRUE(std::isnan(parsed.value().as_float())) << literal;
  }
}

TEST(TomlValues, Strings) {
  // Rows cover the trimming rules as well as the escapes. A line feed right after the opening
  // triple quotes is dropped, and a backslash at a line's end swallows the break and the
  // indentation after it. Of five closing quotes the last three end the string and the first two
  // belong to it; of four opening apostrophes the fourth is content.
  const struct {
    const char* literal;
    const char* expected;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("tab\there \"quoted\" \\ \u00e9 \U0001F600")", "tab\there \"quoted\" \\ \xC3\xA9 \xF0\x9F\x98\x80"},
      {R"('C:\path\no escapes')", R"(C:\path\no escapes)"},
      {"\"\"\"\nfirst\nsecond\"\"\"", "first\nsecond"},
      {"\"\"\"one \\\n    two\"\"\"", "one two"},
      {"\"\"\"ends with two quotes\"\"\"\"\"", "ends with two quotes\"\""},
      {"'''\nraw \\n text'''", "raw \\n text"},
      {"''''quoted'''", "'quoted"},
      {"\"\"", ""},
  };
  for (const auto& c : cases) {
    const Parsed parsed = parse_value(c.literal);
    if (!parsed.document.root.find("v")) continue;
    EXPECT_EQ(parsed.value().kind(), ValueKind::String) << c.literal;
    EXPECT_EQ(parsed.value().as_string(), c.expected) << c.literal;
  }
}

TEST(TomlValues, DatetimeKindsAndText) {
  // The text is a normal form and not a copy of the input: a space or a lower-case z becomes T or
  // Z, .500 loses its trailing zeros, and -00:00 turns into +00:00. The second 60 is accepted, as
  // for a leap second.
  const struct {
    const char* literal;
    ValueKind kind;
    const char* text;
  } cases[] = {
      {"1979-05-27T07:32:00Z", ValueKind::OffsetDateTime, "1979-05-27T07:32:00Z"},
      {"1979-05-27 07:32:00z", ValueKind::OffsetDateTime, "1979-05-27T07:32:00Z"},
      {"1979-05-27T00:32:00.999999-07:00", ValueKind::OffsetDateTime, "1979-05-27T00:32:00.999999-07:00"},
      {"1979-05-27T00:32:00+05:30", ValueKind::OffsetDateTime, "1979-05-27T00:32:00+05:30"},
      {"1979-05-27T00:32:00-00:00", ValueKind::OffsetDateTime, "1979-05-27T00:32:00+00:00"},
      {"1979-05-27T07:32:00", ValueKind::LocalDateTime, "1979-05-27T07:32:00"},
      {"1979-05-27T07:32:00.500", ValueKind::LocalDateTime, "1979-05-27T07:32:00.5"},
      {"1979-05-27", ValueKind::LocalDate, "1979-05-27"},
      {"0001-01-01", ValueKind::LocalDate, "0001-01-01"},
      {"2024-02-29", ValueKind::LocalDate, "2024-02-29"},
      {"07:32:00", ValueKind::LocalTime, "07:32:00"},
      {"00:32:00.1234567899", ValueKind::LocalTime, "00:32:00.123456789"},  // truncated to nanoseconds
      {"23:59:60", ValueKind::LocalTime, "23:59:60"},
  };
  for (const auto& c : cases) {
    const Parsed parsed = parse_value(c.literal);
    if (!parsed.document.root.find("v")) continue;
    // The kind follows from which parts were written: a date with a time is local without an
    // offset and an offset datetime with one.
    EXPECT_EQ(parsed.value().kind(), c.kind) << c.literal;
    EXPECT_TRUE(parsed.value().is_datetime()) << c.literal;
    EXPECT_EQ(kwm::toml::datetime_text(parsed.value().as_datetime()), c.text) << c.literal;
  }
}

// Formats values put together in code, where no literal was parsed, so the text can depend on
// nothing but the fields.
TEST(TomlValues, DatetimeTextOfConstructedValues) {
  Datetime date_only;
  date_only.date = kwm::toml::Date{2030, 1, 1};
  EXPECT_EQ(kwm::toml::datetime_text(date_only), "2030-01-01");

  Datetime full;
  // The year is padded to four digits, so 999 prints as 0999.
  full.date = kwm::toml::Date{999, 12, 31};
  // The fraction is in nanoseconds: 120000000 is 0.12 s and prints as .12 without trailing zeros.
  full.time = kwm::toml::Time{23, 5, 9, 120000000};
  // The offset is one signed number of minutes. -(9 * 60 + 30) is -570 and prints as -09:30, the
  // sign applying to hours and minutes together.
  full.offset = kwm::toml::Offset{false, -(9 * 60 + 30)};
  EXPECT_EQ(kwm::toml::datetime_text(full), "0999-12-31T23:05:09.12-09:30");
  // The first field selects the form Z; with false and 0 minutes the offset is written as digits,
  // +00:00.
  full.offset = kwm::toml::Offset{true, 0};
  EXPECT_EQ(kwm::toml::datetime_text(full), "0999-12-31T23:05:09.12Z");

  Datetime time_only;
  time_only.time = kwm::toml::Time{1, 2, 3, 0};
  EXPECT_EQ(kwm::toml::datetime_text(time_only), "01:02:03");
  // The kind is worked out from the parts that are present, here a time without a date or an
  // offset.
  EXPECT_EQ(Value::datetime(time_only, std::nullopt).kind(), ValueKind::LocalTime);
}

// The trailing comma adds no element, so the outer array has three.
TEST(TomlValues, ArraysMixTypesAndNest) {
  const Parsed parsed = parse_value("[1, 'two', [3.0, { four = 4 }], ]");
  ASSERT_TRUE(parsed.document.root.find("v"));
  const auto& elements = parsed.value().as_array();
  // Sizes are asserted before indexing, since a wrong count would make the accesses below run past
  // the end.
  ASSERT_EQ(elements.size(), 3U);
  EXPECT_EQ(elements[0].as_integer(), 1);
  EXPECT_EQ(elements[1].as_string(), "two");
  ASSERT_EQ(elements[2].as_array().size(), 2U);
  EXPECT_EQ(elements[2].as_array()[1].kind(), ValueKind::InlineTable);
  EXPECT_EQ(elements[2].as_array()[1].as_table().find("four")->value.as_integer(), 4);
}

// Asking a value for a kind it does not have gives an empty string, array or table, or false, and
// does not throw. Callers that need to tell a wrong kind from an empty value must look at kind()
// first.
TEST(TomlValues, WrongKindAccessYieldsEmptyValues) {
  const Value number = Value::integer(5, std::nullopt);
  EXPECT_EQ(number.as_string(), "");
  EXPECT_TRUE(number.as_array().empty());
  EXPECT_TRUE(number.as_table().entries().empty());
  EXPECT_FALSE(number.as_boolean());
  EXPECT_FALSE(number.span().has_value());
}

// Lookups are mixed with insertions, so a find made at one size must not leave the table in a
// state that misses keys added later.
TEST(TomlTables, FindWorksBeforeAndAfterTheIndexIsBuilt) {
  Table table;
  for (int i = 0; i < 100; ++i) {
    table.push_back(Entry{"key" + std::to_string(i), kwm::toml::Span{}, Value::integer(i, std::nullopt)});
    // Tries every seventh key already present, from the first one up; at i = 99 that is 0, 7 and
    // so on to 98.
    for (int j = 0; j <= i; j += 7) {
      const Entry* found = table.find("key" + std::to_string(j));
      ASSERT_NE(found, nullptr) << i << " " << j;
      EXPECT_EQ(found->value.as_integer(), j);
    }
    // The key that will be added next must not be found yet.
    EXPECT_EQ(table.find("key" + std::to_string(i + 1)), nullptr);
  }
  EXPECT_EQ(table.entries().front().key, "key0");
  EXPECT_EQ(table.entries().back().key, "key99");
}

// Entries must keep the order of the text while lookups by name still work. With 5000 keys,
// textual and numeric order differ, since m10 sorts before m2.
TEST(TomlTables, LargeSectionKeepsOrderAndFindsEveryKey) {
  std::string text = "top = 1\n[metrics]\n";
  for (int i = 0; i < 5000; ++i) text += 'm' + std::to_string(i) + " = " + std::to_string(i) + "\n";
  // A second header follows, so the section's last line is not also the end of the text.
  text += "[other]\nx = 1\n";
  auto parsed = kwm::toml::parse(text);
  ASSERT_TRUE(parsed);
  const Table& metrics = parsed->root.find("metrics")->value.as_table();
  // Asserted first because the loop below indexes entries up to 4999.
  ASSERT_EQ(metrics.entries().size(), 5000U);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(metrics.entries()[static_cast<std::size_t>(i)].key, 'm' + std::to_string(i));
    ASSERT_EQ(metrics.find('m' + std::to_string(i))->value.as_integer(), i);
  }
}

// Lines of a large section take a shortcut for `key = digits`; every other form must read the same.
TEST(TomlTables, LargeSectionReadsEveryIntegerForm) {
  // The lengths run from one digit to the 19 of the largest 64-bit value, so a shortcut that reads
  // digits in groups would be caught at its joints. The later rows are forms that are not plain
  // digits, or have something after them on the line.
  const struct {
    const char* literal;
    std::int64_t expected;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"42", 42},
      {"1234567", 1234567},
      {"12345678", 12345678},
      {"123456789", 123456789},
      {"4294967295", 4294967295},
      {"1234567890123456", 1234567890123456},
      {"123456789012345678", 123456789012345678},
      {"1234567890123456789", 1234567890123456789},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"1_000", 1000},
      {"+5", 5},
      {"-5", -5},
      {"0x1F", 31},
      {"99 # comment", 99},
      {"88\t", 88},
  };
  std::string text = "[metrics]\n";
  // These lines come first so that the section has already grown by the time the literals under
  // test are read.
  for (int i = 0; i < 20; ++i) text += "pad" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  int index = 0;
  for (const auto& c : cases) text += 'k' + std::to_string(index++) + " = " + c.literal + "\n";
  text += "last = 1";  // no final line feed
  auto parsed = kwm::toml::parse(text);
  ASSERT_TRUE(parsed) << kwm::message_text(parsed.error());
  const Table& metrics = parsed->root.find("metrics")->value.as_table();
  index = 0;
  for (const auto& c : cases) {
    const Entry* entry = metrics.find('k' + std::to_string(index++));
    ASSERT_NE(entry, nullptr) << c.literal;
    EXPECT_EQ(entry->value.as_integer(), c.expected) << c.literal;
    const std::string literal = c.literal;
    // Cuts off what follows the number: "99 # comment" gives 99. Without a blank or tab the result
    // is npos, and substr then keeps the whole literal.
    const std::size_t end = literal.find_first_of(" \t");
    // The recorded range must cover exactly the number as written, sign, prefix and underscores
    // included, with no blank or comment after it.
    EXPECT_EQ(text.substr(entry->value.span()->start, entry->value.span()->end - entry->value.span()->start),
              literal.substr(0, end))
        << c.literal;
  }
  EXPECT_EQ(metrics.find("last")->value.as_integer(), 1);
  // The range of a table under a header reaches to the end of its last line, here the end of the
  // text.
  EXPECT_EQ(parsed->root.find("metrics")->value.span()->end, text.size());

  // Forms a digit shortcut might let through: a leading zero, a number of 20 digits beyond the
  // 64-bit range, a doubled underscore, and a letter after digits.
  for (const char* bad : {"01", "12345678901234567890", "1__2", "12a"}) {
    // The base text ends without a line feed, so one is put in front; without it the new line
    // would join `last = 1`.
    auto refused = kwm::toml::parse(text + "\nbad = " + bad + "\n");
    EXPECT_FALSE(refused) << bad;
  }
  auto repeated = kwm::toml::parse(text + "\npad3 = 5\n");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().text(), "duplicate key `pad3` in table `metrics`");
}

// A large section in scrambled order is looked up in batches. Whatever follows a repeated key in
// the text, the repeat is the fault reported, at its own position, as if each line were checked
// on its own.
TEST(TomlTables, LargeScrambledSectionReportsTheFirstFault) {
  constexpr std::size_t kLines = 3000;
  const auto key = [](std::size_t line) { return 'k' + std::to_string(line * 7919 % kLines); };
  // A line added to the section, with the place in it where the parser should report the fault. In
  // `t = { a = 1, a = 2 }` the second a is at offset 13.
  struct Insert {
    std::size_t before;  // line of the section it stands before
    std::string text;
    std::size_t fault;  // where in it the error stands, or npos
  };
  constexpr std::size_t none = std::string::npos;
  // An empty message marks a text that must be accepted. The inserts of a row must be in ascending
  // order of before, because the building loop moves through them once.
  const struct {
    const char* name;
    std::vector<Insert> inserts;
    std::string after;  // after the section's lines
    std::string message;
  } cases[] = {
      {"no repeat", {}, "[other]\nx = 1\n", ""},
      {"repeat of the first key", {{2000, key(0) + " = 5", 0}}, "", "duplicate key `" + key(0) + "` in table `metrics`"},
      {"repeat of the line before", {{2000, key(1999) + " = 5", 0}}, "", "duplicate key `" + key(1999) + "` in table `metrics`"},
      {"repeat, then a broken line",
       {{2000, key(3) + " = 5", 0}, {2001, "broken = ", none}}, "", "duplicate key `" + key(3) + "` in table `metrics`"},
      {"repeat, then a header", {{kLines, key(7) + " = 5", 0}}, "[other]\nx = 1\n", "duplicate key `" + key(7) + "` in table `metrics`"},
      {"repeat as the last line, no line feed", {}, key(11) + " = 5", "duplicate key `" + key(11) + "` in table `metrics`"},
      {"a new key twice in one batch",
       {{2000, "fresh = 1", none}, {2001, "fresh = 2", 0}}, "", "duplicate key `fresh` in table `metrics`"},
      {"dotted key through the integer of the line before",
       {{2000, key(1999) + ".sub = 1", 0}}, "", "dotted key `" + key(1999) + ".sub` attempted to extend non-table type (integer)"},
      {"repeat inside an inline table after the deferred lines",
       {{2000, "t = { a = 1, a = 2 }", 13}}, "", "duplicate key `a` in table `metrics.t`"},
  };
  for (const auto& c : cases) {
    std::string text = "top = 1\n[metrics]\n";
    std::optional<std::size_t> fault;
    auto insert = c.inserts.begin();
    // Runs one step past the last line so that an insert placed before line kLines lands after the
    // whole section; that step adds no line of its own.
    for (std::size_t line = 0; line <= kLines; ++line) {
      for (; insert != c.inserts.end() && insert->before == line; ++insert) {
        // Turns the offset within the insert into one within the whole text, so it must be taken
        // before the insert is appended. Inserts marked none leave the position as it was, which
        // is how a broken line after a repeat does not move the expected fault.
        if (insert->fault != none) fault = text.size() + insert->fault;
        text += insert->text + "\n";
      }
      if (line < kLines) text += key(line) + " = " + std::to_string(line) + "\n";
    }
    // A row that expects an error but has no faulty insert has its fault in after, which starts at
    // the current end of the text. This has to come before after is appended.
    if (!c.message.empty() && !fault) fault = text.size();  // the appended line
    text += c.after;
    auto parsed = kwm::toml::parse(text);
    if (c.message.empty()) {
      ASSERT_TRUE(parsed) << c.name << ": " << kwm::message_text(parsed.error());
      const Table& metrics = parsed->root.find("metrics")->value.as_table();
      ASSERT_EQ(metrics.entries().size(), kLines) << c.name;
      // Checks order and lookup together: entry number line must have that line's key, and looking
      // up the key must give the line's number back.
      for (std::size_t line = 0; line < kLines; ++line) {
        ASSERT_EQ(metrics.entries()[line].key, key(line)) << c.name;
        ASSERT_EQ(metrics.find(key(line))->value.as_integer(), static_cast<std::int64_t>(line)) << c.name;
      }
      // The keys stop at k2999 because of the remainder by 3000.
      EXPECT_EQ(metrics.find("k" + std::to_string(kLines)), nullptr) << c.name;
      continue;
    }
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error().text(), c.message) << c.name;
    // Every row with a message has set fault by now, through an insert or through the line
    // appended last.
    EXPECT_EQ(parsed.error().span()->start, *fault) << c.name;
  }
}

// A table keeps ascending keys without an index until the first key out of order; repetition must
// be found in either state, and every key found afterwards.
TEST(TomlTables, RepetitionFoundInAscendingAndMixedOrder) {
  const auto section = [](const std::vector<std::string>& keys) {
    std::string text = "[s]\n";
    for (const std::string& key : keys) text += key + " = 1\n";
    return text;
  };
  std::vector<std::string> ascending;
  // Numbers from 100 to 139 all have three digits, so their textual order is also ascending.
  for (int i = 0; i < 40; ++i) ascending.push_back('k' + std::to_string(100 + i));
  // In most rows with extra keys, the key "a" sorts before k139 and ends the ascending run; zz
  // then sorts after the rest. The quoted form must be compared by its content, so "k105" in
  // quotes repeats k105.
  const struct {
    const char* name;
    std::vector<std::string> extra;
    bool accepted;
  } cases[] = {
      {"ascending only", {}, true},
      {"repeat of the last key", {"k139"}, false},
      {"repeat of an early key", {"k100"}, false},
      {"out of order, then ascending again", {"a", "zz", "zzz"}, true},
      {"out of order, then a repeat", {"a", "zz", "k120"}, false},
      {"out of order, then a repeat of the newest", {"a", "zz", "a"}, false},
      {"quoted form of an early key", {"\"k105\""}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> keys = ascending;
    keys.insert(keys.end(), c.extra.begin(), c.extra.end());
    auto parsed = kwm::toml::parse(section(keys));
    EXPECT_EQ(static_cast<bool>(parsed), c.accepted) << c.name;
    if (!parsed) {
      EXPECT_EQ(parsed.error().text().rfind("duplicate key `", 0), 0U) << c.name;
      continue;
    }
    const Table& table = parsed->root.find("s")->value.as_table();
    ASSERT_EQ(table.entries().size(), keys.size()) << c.name;
    // The names are looked up as they were written, which works because the row with a quoted key
    // is refused and has left the loop already.
    for (const std::string& key : keys) EXPECT_NE(table.find(key), nullptr) << c.name << " " << key;
    // k1 is a prefix of the stored keys and zzzz sorts after the last of them, so a lookup that
    // stops at a near match or at the end would show here.
    EXPECT_EQ(table.find("k1"), nullptr) << c.name;
    EXPECT_EQ(table.find("zzzz"), nullptr) << c.name;
  }
  // descending, through the public interface
  Table table;
  // The textual order falls from d60 to d10 and then jumps up at d9, so the order changes
  // direction on the way.
  for (int i = 60; i > 0; --i) table.push_back(Entry{'d' + std::to_string(i), kwm::toml::Span{}, Value::integer(i, std::nullopt)});
  for (int i = 1; i <= 60; ++i) ASSERT_EQ(table.find('d' + std::to_string(i))->value.as_integer(), i);
}

// Structures far deeper than any call stack allows must parse and be freed without recursion.
TEST(TomlTables, DeepDottedKeysAndHeadersDoNotRecurse) {
  // 200000 dotted parts give as many nested tables, with b in the innermost one. The header below
  // gives 100001, counting z.
  std::string dotted;
  for (int i = 0; i < 200000; ++i) dotted += "a.";
  dotted += "b = 1\n";
  std::string header = "[";
  for (int i = 0; i < 100000; ++i) header += "k.";
  header += "z]\nx = 1\n";
  // The third text joins the two forms. Cutting 8 bytes removes the closing bracket and the line
  // `x = 1`, and the bracket is put back, so the table z stays empty.
  for (const std::string& text : {dotted, header, dotted + header.substr(0, header.size() - 8) + "]\n"}) {
    auto parsed = kwm::toml::parse(text);
    // The message is cut to 200 characters because its excerpt would hold the very long line.
    ASSERT_TRUE(parsed) << kwm::message_text(parsed.error()).substr(0, 200);
    const Table* table = &parsed->root;
    std::size_t depth = 0;
    // Walks down by the first entry of each table in a loop, so the test itself does not recurse
    // either. The parsed document is freed at the end of each round, which covers the release of
    // the deep structure.
    while (!table->entries().empty() && table->entries().front().value.is_table()) {
      table = &table->entries().front().value.as_table();
      ++depth;
    }
    EXPECT_GE(depth, 100000U);
  }
}

// Each header appends one table to the same array, so 50000 of them show that earlier elements are
// kept and the newest one receives the key that follows.
TEST(TomlTables, ManyArrayTablesAppend) {
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "[[seat]]\nn = " + std::to_string(i) + "\n";
  auto parsed = kwm::toml::parse(text);
  ASSERT_TRUE(parsed);
  const Value& seats = parsed->root.find("seat")->value;
  // The kind differs from that of an array written in brackets, though as_array serves both.
  ASSERT_EQ(seats.kind(), ValueKind::ArrayOfTables);
  ASSERT_EQ(seats.as_array().size(), 50000U);
  EXPECT_EQ(seats.as_array().back().as_table().find("n")->value.as_integer(), 49999);
}

}  // namespace
