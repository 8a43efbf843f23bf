#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fluent/syntax.hpp"

namespace kwm::fluent {
namespace {

// The name becomes part of the generated test name, so it has to be unique in the table and use
// characters GoogleTest accepts there. The range is half-open: for `key` plus a newline it is 3 to
// 4, covering the newline, while `key` at the end of the text gives the empty range 3 to 3.
struct ErrorCase {
  const char* name;
  std::string ftl;
  std::string kind_text;
  std::size_t start;
  std::size_t end;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class SyntaxErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SyntaxErrorTest, ReportsKindAndRange) {
  const ErrorCase& c = GetParam();
  const ParseResult result = parse_resource(c.ftl);
  // Must be an ASSERT, since the lines below read the first error and would run past an empty
  // list. It also rejects follow-up errors caused by the same fault.
  ASSERT_EQ(result.errors.size(), 1u) << c.ftl;
  const ParseError& error = result.errors[0];
  EXPECT_EQ(error.kind_text(), c.kind_text);
  EXPECT_EQ(error.start, c.start);
  EXPECT_EQ(error.end, c.end);
}

// Most ranges cover the offending token, but a message or term without a value is reported over
// the whole entry: `key =` gives 0 to 5, without the newline. In the brace nesting case the first
// `{` is at offset 4, so 4 + kMaxExpressionDepth is the first brace beyond the limit. That case
// needs the limit to stay below its 100 braces.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SyntaxErrorTest,
    ::testing::Values(
        ErrorCase{"MissingEquals", "key\n", "ExpectedToken('=')", 3, 4},
        ErrorCase{"MissingEqualsAtEnd", "key", "ExpectedToken('=')", 3, 3},
        ErrorCase{"LineEndExpected", "k = { $x -> *[a] A\n}\n", "ExpectedToken('\\n')", 12, 13},
        ErrorCase{"BadEntryStart", "1key = x\n", "ExpectedCharRange { range: \"a-zA-Z\" }", 0, 1},
        ErrorCase{"NumberWithoutFraction", "k = { 1. }\n", "ExpectedCharRange { range: \"0-9\" }", 8, 9},
        ErrorCase{"MessageWithoutValue", "key =\n", "ExpectedMessageField { entry_id: \"key\" }", 0, 5},
        ErrorCase{"TermWithoutValue", "-term = \n", "ExpectedTermField { entry_id: \"term\" }", 0, 8},
        ErrorCase{"LowerCaseCallee", "k = { message() }\n", "ForbiddenCallee", 6, 13},
        ErrorCase{"NoDefaultVariant", "k = { $x ->\n  [a] A\n}\n", "MissingDefaultVariant", 20, 21},
        ErrorCase{"NoVariants", "k = { $x ->\n}\n", "MissingDefaultVariant", 12, 13},
        ErrorCase{"TwoDefaults", "k = { $x ->\n *[a] A\n *[b] B\n}\n", "MultipleDefaultVariants", 21, 22},
        ErrorCase{"VariantWithoutValue", "k = { $x ->\n *[a]\n}\n", "MissingValue", 17, 18},
        ErrorCase{"AttributeWithoutValue", "k = V\n    .title =\n", "MissingValue", 18, 19},
        ErrorCase{"MessageSelector", "k = { msg ->\n *[a] A\n}\n", "MessageReferenceAsSelector", 6, 9},
        ErrorCase{"TermSelector", "k = { -t ->\n *[a] A\n}\n", "TermReferenceAsSelector", 6, 8},
        ErrorCase{"MessageAttributeSelector", "k = { m.a ->\n *[a] A\n}\n", "MessageAttributeAsSelector", 6, 9},
        ErrorCase{"TermAttributePlaceable", "k = { -t.a }\n", "TermAttributeAsPlaceable", 6, 10},
        ErrorCase{"UnterminatedString", "k = { \"abc }\n", "UnterminatedStringLiteral", 6, 12},
        ErrorCase{"UnterminatedStringAtEnd", "k = { \"abc", "UnterminatedStringLiteral", 6, 10},
        ErrorCase{"PositionalAfterNamed", "k = { F(a: 1, $x) }\n", "PositionalArgumentFollowsNamed", 14, 16},
        ErrorCase{"DuplicatedNamed", "k = { F(a: 1, a: 2) }\n", "DuplicatedNamedArgument(\"a\")", 14, 15},
        ErrorCase{"UnknownEscape", "k = { \"\\q\" }\n", "UnknownEscapeSequence(\"q\")", 7, 9},
        ErrorCase{"EscapedQuoteInKind", "k = { \"\\\"\\'\" }\n", "UnknownEscapeSequence(\"'\")", 9, 11},
        ErrorCase{"BadUnicodeEscape", "k = { \"\\u12G4\" }\n", "InvalidUnicodeEscapeSequence(\"u12G\")", 7, 12},
        ErrorCase{"ClosingBrace", "k = a } b\n", "UnbalancedClosingBrace", 6, 7},
        ErrorCase{"NotAnExpression", "k = { * }\n", "ExpectedInlineExpression", 6, 7},
        ErrorCase{"PlaceableSelector", "k = { {1} ->\n *[a] A\n}\n", "ExpectedSimpleExpressionAsSelector", 6, 9},
        ErrorCase{"NamedArgumentNotLiteral", "k = { F(a: $x) }\n", "ExpectedLiteral", 11, 12},
        ErrorCase{"CommentWithoutBlank", "#x\n", "ExpectedToken(' ')", 1, 2},
        ErrorCase{"NestingTooDeep", "k = " + std::string(100, '{') + "1" + std::string(100, '}') + "\n",
                  "NestingTooDeep", 4 + kMaxExpressionDepth, 5 + kMaxExpressionDepth},
        ErrorCase{"CallsNestedTooDeep", "k = {" + [] {
                    std::string calls;
                    // Each call adds two characters after the five of `k = {`, so the parenthesis
                    // of call n is at offset 4 + 2n. The expected offset is thus the parenthesis
                    // of call number kMaxExpressionDepth: the surrounding placeable already uses
                    // up one level.
                    for (int i = 0; i < 100; ++i) calls += "F(";
                    return calls;
                  }() + "1" + std::string(100, ')') + "}\n",
                  "NestingTooDeep", 4 + 2 * kMaxExpressionDepth, 5 + 2 * kMaxExpressionDepth}),
    [](const ::testing::TestParamInfo<ErrorCase>& param_info) { return std::string(param_info.param.name); });

TEST(Parser, BrokenEntryBecomesJunkAndParsingGoesOn) {
  const std::string ftl = "a = A\nb = { \n\nc = C\n  indented junk\nd = D\n";
  const ParseResult result = parse_resource(ftl);
  ASSERT_EQ(result.resource.body.size(), 4u);
  EXPECT_EQ(std::get<Message>(result.resource.body[0]).id, "a");
  const auto& junk = std::get<Junk>(result.resource.body[1]);
  // The blank line after the broken entry belongs to the Junk, which runs up to the line where `c`
  // starts.
  EXPECT_EQ(junk.content, "b = { \n\n");
  EXPECT_EQ(std::get<Message>(result.resource.body[2]).id, "c");
  // The indented line does not continue "c" (it has no "="): it is part of c's value.
  EXPECT_EQ(std::get<Message>(result.resource.body[3]).id, "d");
  ASSERT_EQ(result.errors.size(), 1u);
}

// The message keeps its value and ends before the failed attribute. The Junk starts with that
// line's indent and also takes in the valid `.ok` line, because an indented line cannot start an
// entry; parsing resumes at `next` in the first column.
TEST(Parser, AttributeThatFailsLeavesMessageIntact) {
  const ParseResult result = parse_resource("k = V\n    .title =\n    .ok = fine\nnext = N\n");
  ASSERT_EQ(result.resource.body.size(), 3u);
  const auto& message = std::get<Message>(result.resource.body[0]);
  EXPECT_TRUE(message.attributes.empty());
  EXPECT_EQ(std::get<Junk>(result.resource.body[1]).content, "    .title =\n    .ok = fine\n");
  EXPECT_EQ(std::get<Message>(result.resource.body[2]).id, "next");
}

// The text lines are indented by 4, 6 and 4 blanks, so 4 are removed and `two` keeps 2. The blank
// line in between does not lower the common indent but stays as an empty line, while blanks and
// line ends after `three` are dropped.
TEST(Parser, MultilinePatternDropsCommonIndentAndTrailingBlanks) {
  const ParseResult result = parse_resource("k =\n    one\n\n      two\n    three   \n\n");
  ASSERT_TRUE(result.errors.empty());
  const auto& message = std::get<Message>(result.resource.body.at(0));
  ASSERT_EQ(message.value->elements.size(), 1u);
  EXPECT_EQ(std::get<TextElement>(message.value->elements[0]).value, "one\n\n  two\nthree");
}

// Inside a value CR LF comes out as a single LF. It also ends the line for a string literal, so
// the open quote in `b` is reported there and the entry becomes the second item of the body.
TEST(Parser, CrLfLineEndsAreLineEnds) {
  const ParseResult result = parse_resource("a = A\r\n    B\r\nb = { \"x\r\n");
  ASSERT_EQ(result.resource.body.size(), 2u);
  EXPECT_EQ(std::get<TextElement>(std::get<Message>(result.resource.body[0]).value->elements[0]).value,
            "A\nB");
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].kind_text(), "UnterminatedStringLiteral");
}

// After C++ has resolved its own escapes, the parser sees an escaped backslash, an escaped quote
// and four Unicode escapes. The lone surrogate D800 and 110000, which lies past the last code
// point, both turn into U+FFFD, the bytes EF BF BD.
TEST(Parser, StringEscapesAreResolved) {
  const ParseResult result = parse_resource(
      "k = { \"\\\\ \\\" \\u0041 \\U01F600 \\uD800 \\U110000\" }\n");
  ASSERT_TRUE(result.errors.empty());
  const auto& placeable = std::get<Placeable>(std::get<Message>(result.resource.body[0]).value->elements[0]);
  EXPECT_EQ(std::get<StringLiteral>(placeable.expression->value).value,
            "\\ \" A \xF0\x9F\x98\x80 \xEF\xBF\xBD \xEF\xBF\xBD");
}

TEST(Parser, ErrorsFollowSourceOrder) {
  const ParseResult result = parse_resource("a = {\nb = B\nc = }\n-d =\n");
  ASSERT_EQ(result.errors.size(), 3u);
  // The error lies on the next line, which starts an entry: the Junk and the error end there.
  EXPECT_EQ(result.errors[0].kind_text(), "ExpectedToken('}')");
  // The first line fills offsets 0 to 5 with its newline, so 6 is the start of `b = B`.
  EXPECT_EQ(result.errors[0].start, 6u);
  EXPECT_EQ(result.errors[1].kind_text(), "UnbalancedClosingBrace");
  EXPECT_EQ(result.errors[2].kind_text(), "ExpectedTermField { entry_id: \"d\" }");
  EXPECT_LT(result.errors[0].start, result.errors[1].start);
  EXPECT_LT(result.errors[1].start, result.errors[2].start);
}

// The literal holds a backslash followed by a real tab. The kind text must show that tab as the
// two characters `\t`, which keeps the message readable on one line.
TEST(Parser, ControlCharactersInKindValuesAreEscaped) {
  const ParseResult result = parse_resource("k = { \"\\\t\" }\n");
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].kind_text(), "UnknownEscapeSequence(\"\\t\")");
}

// Blank lines alone, with LF or CR LF, must yield neither Junk nor an error.
TEST(Parser, EmptyAndBlankTextsHaveNoEntries) {
  for (const char* text : {"", "\n", "   \n\n  ", "\r\n"}) {
    const ParseResult result = parse_resource(text);
    EXPECT_TRUE(result.resource.body.empty()) << text;
    EXPECT_TRUE(result.errors.empty()) << text;
  }
}

}  // namespace
}  // namespace kwm::fluent
