// The positioned report and the short form of the reader's error.
#include <gtest/gtest.h>

#include <string>

#include "common/error.hpp"
#include "toml/toml.hpp"

namespace {

using kwm::toml::Error;
using kwm::toml::Span;

// Builds the error by hand, without the parser, so a case can use a range the parser might not
// produce. Both the range and the text are set, because the framed report needs the two together.
std::string report(const std::string& text, Span span, const std::string& message) {
  Error error(message);
  error.set_span(span);
  error.set_document_text(text);
  return kwm::message_text(error);
}

std::string lines_of(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += 'k' + std::to_string(i) + " = " + std::to_string(i) + "\n";
  return text;
}

// Compares whole reports, so the width of the gutter, the blank line of the frame and the final
// line feed are fixed along with the wording.
TEST(TomlReport, FrameAndExcerpt) {
  const std::string forty = std::string(29, 'a') + " = 'padded'";  // 40 bytes
  // The column is the number of characters before the position plus one, while the number of
  // carets is the range's length in bytes, held between one and the excerpt's length. In `name =
  // "été"` the range 20 to 27 starts 7 characters into the line, giving column 8, and gets 7
  // carets for 5 characters. For "ab" the range 9 to 12 moves to the end, column 3, and its 3
  // bytes are cut to 2 carets.
  const struct {
    const char* name;
    std::string text;
    Span span;
    std::string message;
    std::string expected;
  } cases[] = {
      {"worked example: a range beyond the first line",
       "major_release = 1\nminor_release = 2\n", Span{0, 35}, "missing field `license_start`",
       "TOML parse error at line 1, column 1\n"
       "  |\n"
       "1 | major_release = 1\n"
       "  | ^^^^^^^^^^^^^^^^^\n"
       "missing field `license_start`\n"},
      {"empty text", "", Span{0, 0}, "missing field `license_start`",
       "TOML parse error at line 1, column 1\n"
       "  |\n"
       "1 | \n"
       "  | ^\n"
       "missing field `license_start`\n"},
      {"carets stop at the excerpt's length", forty + "\nb = 2\nc = 3\n", Span{0, 52}, "m",
       "TOML parse error at line 1, column 1\n"
       "  |\n"
       "1 | " + forty + "\n"
       "  | " + std::string(40, '^') + "\n"
       "m\n"},
      {"two-digit line number widens the gutter", lines_of(12), Span{69, 70}, "m",
       "TOML parse error at line 10, column 7\n"
       "   |\n"
       "10 | k10 = 10\n"
       "   |       ^\n"
       "m\n"},
      {"three-digit line number", lines_of(100), Span{880, 883}, "m",
       "TOML parse error at line 100, column 8\n"
       "    |\n"
       "100 | k100 = 100\n"
       "    |        ^^^\n"
       "m\n"},
      {"end of a text without final line feed", "a = 1", Span{5, 5}, "m",
       "TOML parse error at line 1, column 6\n"
       "  |\n"
       "1 | a = 1\n"
       "  |      ^\n"
       "m\n"},
      {"end of a text that ends in a multibyte character", "user_name = \"\xC3\xA9", Span{15, 15}, "m",
       "TOML parse error at line 1, column 15\n"
       "  |\n"
       "1 | user_name = \"\xC3\xA9\n"
       "  |               ^\n"
       "m\n"},
      {"end of a text with final line feed names the last line", "abc\n", Span{4, 4}, "m",
       "TOML parse error at line 1, column 5\n"
       "  |\n"
       "1 | abc\n"
       "  |     ^\n"
       "m\n"},
      {"an empty last line before the end", "a\n\n", Span{3, 3}, "m",
       "TOML parse error at line 2, column 2\n"
       "  |\n"
       "2 | \n"
       "  |  ^\n"
       "m\n"},
      {"columns count characters, carets count bytes", "k = \"\xC3\xA9\xC3\xA9\" x\nname = \"\xC3\xA9t\xC3\xA9\"\n",
       Span{20, 27}, "m",
       "TOML parse error at line 2, column 8\n"
       "  |\n"
       "2 | name = \"\xC3\xA9t\xC3\xA9\"\n"
       "  |        ^^^^^^^\n"
       "m\n"},
      {"multibyte characters before the position", "k = \"\xC3\xA9\xC3\xA9\" x\n", Span{11, 12}, "m",
       "TOML parse error at line 1, column 10\n"
       "  |\n"
       "1 | k = \"\xC3\xA9\xC3\xA9\" x\n"
       "  |          ^\n"
       "m\n"},
      {"byte order mark counts as one column", "\xEF\xBB\xBF" "a = 1\n", Span{3, 4}, "m",
       "TOML parse error at line 1, column 2\n"
       "  |\n"
       "1 | \xEF\xBB\xBF" "a = 1\n"
       "  |  ^\n"
       "m\n"},
      {"carriage return stays in the excerpt", "a = 1\r\nb = 2\r\n", Span{11, 12}, "m",
       "TOML parse error at line 2, column 5\n"
       "  |\n"
       "2 | b = 2\r\n"
       "  |     ^\n"
       "m\n"},
      {"a message of several lines continues", "a = [1 2]\n", Span{7, 8}, "invalid array\nexpected `,`, `]`",
       "TOML parse error at line 1, column 8\n"
       "  |\n"
       "1 | a = [1 2]\n"
       "  |        ^\n"
       "invalid array\n"
       "expected `,`, `]`\n"},
      {"a range past the end is held at the end", "ab", Span{9, 12}, "m",
       "TOML parse error at line 1, column 3\n"
       "  |\n"
       "1 | ab\n"
       "  |   ^^\n"
       "m\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report(c.text, c.span, c.message), c.expected) << c.name;
  }
}

// How a reader of the document reports a value it refuses: the value's own range, the text kept.
std::string report_at_value(const std::string& text, const std::string& key, const std::string& message) {
  // ASSERT macros cannot be used in a function that returns a value, so a failed parse is recorded
  // with EXPECT and the function then leaves by itself.
  auto parsed = kwm::toml::parse(text);
  EXPECT_TRUE(parsed);
  if (!parsed) return "";
  Error error(message);
  const auto* entry = parsed->root.find(key);
  EXPECT_NE(entry, nullptr);
  if (entry != nullptr && entry->value.span()) error.set_span(*entry->value.span());
  if (!error.span()) error.set_span(parsed->root_span);
  // Without the document's text the message would shrink to its short form, with no excerpt or
  // position.
  error.set_document_text(parsed->text);
  return kwm::message_text(error);
}

// A table under a header is reported from the header on, byte 18 in the first case, and the carets
// stop at the 15 characters of that line.
TEST(TomlReport, RefusedValuesPointAtTheirRange) {
  EXPECT_EQ(report_at_value("major_release = 1\n[license_start]\nyear = 2024\n", "license_start", "m"),
            "TOML parse error at line 2, column 1\n"
            "  |\n"
            "2 | [license_start]\n"
            "  | ^^^^^^^^^^^^^^^\n"
            "m\n");
  // a table made by dotted keys has no range of its own: the top-level table's range stands in
  EXPECT_EQ(report_at_value("license_start.year = 2024\n", "license_start", "m"),
            "TOML parse error at line 1, column 1\n"
            "  |\n"
            "1 | license_start.year = 2024\n"
            "  | ^^^^^^^^^^^^^^^^^^^^^^^^^\n"
            "m\n");
  // The string starts at byte 12, hence column 13, and the range includes both quotes: 2 quotes,
  // one t and two letters of two bytes make 7 carets.
  EXPECT_EQ(report_at_value("user_name = \"\xC3\xA9t\xC3\xA9\"\n", "user_name", "m"),
            "TOML parse error at line 1, column 13\n"
            "  |\n"
            "1 | user_name = \"\xC3\xA9t\xC3\xA9\"\n"
            "  |             ^^^^^^^\n"
            "m\n");
}

// The frame needs both a range and a text. With one of them missing, the message stands alone,
// followed by the key path if there is one.
TEST(TomlReport, ShortFormWithoutPositionOrText) {
  Error bare("missing field `user_name`");
  EXPECT_EQ(kwm::message_text(bare), "missing field `user_name`\n");

  Error keyed("invalid type: string \"x\", expected any u32 or inf");
  // Keys are pushed from the innermost outwards, as an error gathers them on its way up, so cpu
  // goes in before metrics and the path reads `metrics.cpu`.
  keyed.push_key_front("cpu");
  keyed.push_key_front("metrics");
  EXPECT_EQ(kwm::message_text(keyed), "invalid type: string \"x\", expected any u32 or inf\nin `metrics.cpu`\n");

  Error positioned_only("m");
  positioned_only.set_span(Span{0, 1});
  EXPECT_EQ(kwm::message_text(positioned_only), "m\n");

  Error text_only("m");
  text_only.set_document_text("a = 1\n");
  EXPECT_EQ(kwm::message_text(text_only), "m\n");
  // No cause was attached, so the error chain ends at this error.
  EXPECT_EQ(text_only.source(), nullptr);
}

// Here the parser itself fills in the range and the text, so a caller can print the report without
// adding anything.
TEST(TomlReport, ParseErrorsCarryPositionAndText) {
  auto parsed = kwm::toml::parse("user_name = \"unterminated");
  ASSERT_FALSE(parsed);
  const Error& error = parsed.error();
  // The text is 25 bytes long and the missing quote is noticed at its end, so the range is empty
  // at 25 and the report says column 26. The parentheses keep the macro from splitting the braces
  // at the comma.
  EXPECT_EQ(error.span(), (Span{25, 25}));
  // Checked with ASSERT because the next line dereferences the optional.
  ASSERT_TRUE(error.document_text().has_value());
  EXPECT_EQ(*error.document_text(), "user_name = \"unterminated");
  EXPECT_TRUE(error.key_path().empty());
  EXPECT_EQ(kwm::message_text(error),
            "TOML parse error at line 1, column 26\n"
            "  |\n"
            "1 | user_name = \"unterminated\n"
            "  |                          ^\n"
            "invalid basic string\n"
            "expected `\"`\n");
}

}  // namespace
