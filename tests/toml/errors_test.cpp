// What the parser refuses, with which message text and at which byte.
#include <gtest/gtest.h>

#include <string>

#include "toml/toml.hpp"

namespace {

using kwm::toml::Span;

// Pins down the parser's refusals through tables of rows, each with a document, the exact message
// and the failing byte. Every test hands its rows to expect_refusals, which parses each document
// and compares message, span and stored text. A few documents just inside a limit are parsed
// directly and must be accepted. The rows fix the wording literally, so a changed message in the
// parser needs the same change here.
struct Refusal {
  std::string document;
  std::string message;
  std::size_t offset;  // the failing byte; the text's length when it failed at the end
};

// Runs through all rows even after a failure and prints the document with most checks, since the
// rows have no names of their own. An accepted document has no error to look at, hence the
// continue.
void expect_refusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    auto parsed = kwm::toml::parse(c.document);
    if (parsed) {
      ADD_FAILURE() << "accepted: " << c.document;
      continue;
    }
    EXPECT_EQ(parsed.error().text(), c.message) << c.document;
    // The span covers one byte, or nothing when the text ran out. `a = yes` fails at 4 of 7 bytes
    // and expects 4 to 5; `a = ` fails at its length 4 and expects 4 to 4.
    const Span expected = c.offset < c.document.size() ? Span{c.offset, c.offset + 1} : Span{c.offset, c.offset};
    EXPECT_EQ(parsed.error().span(), expected) << c.document;
    // The error carries the whole document text, so a report can be built from the error alone.
    EXPECT_EQ(parsed.error().document_text(), c.document);
  }
}

TEST(TomlErrors, RepeatedKeysAndTables) {
  expect_refusals({
      {"a = 1\na = 2", "duplicate key `a` in document root", 6},
      {"a = 1\n'a' = 2", "duplicate key `a` in document root", 6},
      {"\"a\" = 1\n\"\\u0061\" = 2", "duplicate key `a` in document root", 8},
      {"[t]\n[t]", "duplicate key `t` in document root", 5},
      {"t = 1\n[t]", "duplicate key `t` in document root", 7},
      {"a.b = 1\n[a]", "duplicate key `a` in document root", 9},
      {"[t]\nx = 1\nx = 2", "duplicate key `x` in table `t`", 10},
      {"[t . 'u']\nx=1\nx=2", "duplicate key `x` in table `t.u`", 14},
      {"[a.b]\n[a.b]", "duplicate key `b` in table `a`", 9},
      {"a.b = 1\na.b = 2", "duplicate key `b` in table `a`", 10},
      {"[s]\na.b = 1\na.b = 2", "duplicate key `b` in table `s.a`", 14},
      {"[a]\nb.c = 1\n[a.b]", "duplicate key `b` in table `a`", 15},
      {"x = {a = 1, a = 2}", "duplicate key `a` in table `x`", 12},
      {"[s]\nx = {y = {a = 1, a = 2}}", "duplicate key `a` in table `s.x.y`", 21},
      {"x = [{a = 1, a = 2}]", "duplicate key `a`", 13},
      {"[[t]]\na = 1\na = 2", "duplicate key `a` in table `t`", 12},
      {"a = [1]\n[[a]]", "duplicate key `a` in document root", 10},
      {"[[a]]\n[a]", "duplicate key `a` in document root", 7},
      {"[a]\n[[a]]", "duplicate key `a` in document root", 6},
      // a dotted key may not reach into a table that has a header of its own
      {"[a.b]\nx = 1\n[a]\nb.y = 2", "duplicate key `b`", 16},
  });
}

// The message quotes the whole dotted key and the type that blocks it, while the offset is that of
// the key's first part, where the blocking value sits. In `a = {x = 1}` followed by `[a.b]`, the
// header opens at 12 and `a` is at 13. A header of the single part `a` extends nothing, so it is
// reported as a duplicate instead.
TEST(TomlErrors, ExtendingValuesThatAreNotTables) {
  expect_refusals({
      {"a = 1\na.b = 2", "dotted key `a.b` attempted to extend non-table type (integer)", 6},
      {"a = 'x'\na.b.c = 2", "dotted key `a.b.c` attempted to extend non-table type (string)", 8},
      {"a = {x = 1}\na.y = 2", "dotted key `a.y` attempted to extend non-table type (inline table)", 12},
      {"a = [1]\na.y = 2", "dotted key `a.y` attempted to extend non-table type (array)", 8},
      {"a = {x = 1}\n[a.b]", "dotted key `a.b` attempted to extend non-table type (inline table)", 13},
      {"a = {x = 1}\n[a]", "duplicate key `a` in document root", 13},
      {"t = {a = {b = 1}, a.c = 2}", "dotted key `a.c` attempted to extend non-table type (inline table)", 18},
  });
}

// Integers must fit in 64 signed bits: 9223372036854775808 is 2^63, one more than the largest, and
// the negative row is one below the smallest. Numbers are reported at their first byte, but dates
// and times at the part that is wrong: in `d = 2023-02-29` the day stands at 12, as that February
// has 28 days. The escapes fail at their first hex digit, one for a surrogate and one for a value
// above U+10FFFF.
TEST(TomlErrors, NumbersOutOfRange) {
  expect_refusals({
      {"i = 9223372036854775808", "invalid integer\nvalue is out of range", 4},
      {"i = -9223372036854775809", "invalid integer\nvalue is out of range", 4},
      {"i = 0x8000000000000000", "invalid hexadecimal integer\nvalue is out of range", 4},
      {"i = 0o1777777777777777777777", "invalid octal integer\nvalue is out of range", 4},
      {"f = 1e400", "invalid floating-point number\nvalue is out of range", 4},
      {"d = 2023-02-29", "invalid date-time\nvalue is out of range", 12},
      {"d = 2024-13-01", "invalid date-time\nvalue is out of range", 9},
      {"d = 07:60:00", "invalid time\nvalue is out of range", 7},
      {"d = 1979-05-27T07:32:00+24:00", "invalid time offset\nvalue is out of range", 24},
      {"s = \"\\uD800\"", "invalid unicode 4-digit hex code\nvalue is out of range", 7},
      {"s = \"\\U00110000\"", "invalid unicode 8-digit hex code\nvalue is out of range", 7},
  });
}

TEST(TomlErrors, NestingIsBoundedAt128) {
  // Builds `a = `, then the opener repeated, a 1 and as many closers. The prefix is 4 bytes long,
  // so opener number n starts at 4 + (n - 1) * the opener's length.
  const auto nested = [](std::size_t depth, const std::string& open, const std::string& close) {
    std::string text = "a = ";
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  // 127 levels are the deepest accepted, for arrays and inline tables alike.
  EXPECT_TRUE(kwm::toml::parse(nested(127, "[", "]")));
  EXPECT_TRUE(kwm::toml::parse(nested(127, "{b=", "}")));
  // The 128th opener is the one refused. With 100000 levels the offset is the same, which shows
  // that parsing stops at the limit and does not descend further. The last row has 64 pairs and so
  // 128 levels: both kinds share one count, and the failing brace is the second byte of the 64th
  // pair, at 4 + 63 * 4 + 1 = 257.
  expect_refusals({
      {nested(128, "[", "]"), "invalid array\nrecursion limit exceeded", 4 + 127},
      {nested(128, "{b=", "}"), "invalid inline table\nrecursion limit exceeded", 4 + 127 * 3},
      {nested(100000, "[", "]"), "invalid array\nrecursion limit exceeded", 4 + 127},
      {nested(64, "[{c=", "}]"), "invalid inline table\nrecursion limit exceeded", 4 + 63 * 4 + 1},
  });
}

// The offset is mostly where reading got stuck: `1__2` fails at the second underscore, byte 6. A
// leading zero and a signed hexadecimal number are reported at the number's start instead.
// Unclosed strings fail at the end of the text. A line break or a trailing comma inside an inline
// table is refused, though arrays may have both.
TEST(TomlErrors, MalformedText) {
  expect_refusals({
      {"a = ", "expected string, number, boolean, date-time, array, inline table", 4},
      {"a = yes", "expected string, number, boolean, date-time, array, inline table", 4},
      {"= 1", "invalid key\nexpected letter, digit, `-`, `_`, `\"`, `'`", 0},
      {"a b = 1", "invalid key\nexpected `.`, `=`", 2},
      {"a = 1 2", "expected newline, `#`", 6},
      {"a = 1\rb = 2", "expected newline", 5},
      {"[a", "invalid table header\nexpected `.`, `]`", 2},
      {"[[a]\n", "invalid table header\nexpected `]]`", 4},
      {"[]", "invalid key\nexpected letter, digit, `-`, `_`, `\"`, `'`", 1},
      {"a = 01", "invalid integer\nexpected leading digit", 4},
      {"a = 1__2", "invalid integer\nexpected digit", 6},
      {"a = 1_", "invalid integer\nexpected digit", 6},
      {"a = 12a", "invalid integer", 6},
      {"a = 0xg", "invalid hexadecimal integer\nexpected hexadecimal digit", 6},
      {"a = +0x1", "invalid hexadecimal integer\nexpected digit", 4},
      {"a = 1.", "invalid floating-point number\nexpected digit", 6},
      {"a = 1e", "invalid floating-point number\nexpected digit", 6},
      {"a = 1.5.3", "invalid floating-point number", 7},
      {"a = 1979-05-27T", "invalid time\nexpected digit", 15},
      {"a = 1979-05-27T07:32", "invalid time\nexpected `:`", 20},
      {"a = 1979-5-27", "invalid date-time\nexpected digit", 10},
      {"a = 1979-05-27T07:32:00+0100", "invalid time offset\nexpected `:`", 26},
      {"a = \"open", "invalid basic string\nexpected `\"`", 9},
      {"a = \"line\nbreak\"", "invalid basic string\nexpected `\"`", 9},
      {"a = \"bell\x07\"", "invalid basic string", 9},
      {"a = \"\\q\"", "invalid escape sequence\nexpected `b`, `f`, `n`, `r`, `t`, `u`, `U`, `\\`, `\"`", 6},
      {"a = \"\\u00g0\"", "invalid unicode 4-digit hex code\nexpected hexadecimal digit", 9},
      {"a = 'open", "invalid literal string\nexpected `'`", 9},
      {"a = \"\"\"open", "invalid multiline basic string\nexpected `\"\"\"`", 11},
      {"a = '''open", "invalid multiline literal string\nexpected `'''`", 11},
      {"a = [1 2]", "invalid array\nexpected `,`, `]`", 7},
      {"a = [1,", "invalid array\nexpected value, `]`", 7},
      {"a = {x = 1", "invalid inline table\nexpected `,`, `}`", 10},
      {"a = {x = 1,}", "invalid inline table\nexpected letter, digit, `-`, `_`, `\"`, `'`", 11},
      {"a = {x = 1\n}", "invalid inline table\nexpected `,`, `}`", 10},
      {"a = 1 # bell \x07", "expected newline", 13},
  });
}

// A bad sequence is reported at its first byte, not at the byte that breaks it: C3 followed by `(`
// fails at 5, where C3 stands. Inside a comment the message is the one for a missing newline, as
// the comment ends at the bad byte.
TEST(TomlErrors, InvalidUtf8IsRefusedWhereItStands) {
  expect_refusals({
      {"a = \"\xFF\"", "invalid basic string", 5},
      {"a = '\xC3('", "invalid literal string", 5},
      {"a = \"\xED\xA0\x80\"", "invalid basic string", 5},       // encoded surrogate
      {"a = \"\xC0\xAF\"", "invalid basic string", 5},           // overlong
      {"a = \"\xF4\x90\x80\x80\"", "invalid basic string", 5},   // above U+10FFFF
      {"a = 1 # \xE2\x82", "expected newline", 8},               // cut short at the end
      {"\xFF = 1", "invalid key\nexpected letter, digit, `-`, `_`, `\"`, `'`", 0},
  });
  // The counterpart: well-formed sequences of two, three and four bytes are accepted, in strings
  // and in comments.
  EXPECT_TRUE(kwm::toml::parse("a = \"\xE2\x82\xAC \xF0\x9F\x98\x80\" # \xC3\xA9\n"));
}

}  // namespace
