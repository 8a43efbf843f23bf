/*
 * Formats small FTL sources through a Bundle and compares both the text and the errors reported on
 * the way. Most tests go through two helpers: make_bundle parses a source and adds it to a new
 * bundle, and format looks a message up and formats its value. Failures while formatting do not
 * stop the output: a reference that cannot be resolved leaves its own source form in the text and
 * adds an error, so the tests check the two together. Further tests cover conflicting ids, the
 * limits on depth and expansion, the error description and the text form of numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fluent/bundle.hpp"
#include "fluent/syntax.hpp"

namespace kwm::fluent {
namespace {

// Errors do not void the text: with a variable missing, text is "Hi {$name}!" and errors holds one
// entry.
struct Formatted {
  std::string text;
  std::vector<FormatError> errors;
};

// Builds a bundle from a source that must parse without errors and define no id twice. Isolation
// marks are off, so that expected texts can be written plainly; a test that wants them switches
// them on afterwards.
Bundle make_bundle(std::string_view ftl, std::string locale = "en") {
  Bundle bundle({std::move(locale)});
  bundle.set_use_isolating(false);
  ParseResult parsed = parse_resource(ftl);
  // The streamed part is evaluated only when the expectation fails, so at(0) is not reached with
  // an empty list.
  EXPECT_TRUE(parsed.errors.empty()) << ftl << "\n" << parsed.errors.at(0).kind_text();
  EXPECT_TRUE(bundle.add_resource(std::move(parsed.resource)).empty());
  return bundle;
}

// Null args means that no variables are given. An unknown id fails the test and gives empty text,
// while a message that has only attributes gives empty text without a failure.
Formatted format(const Bundle& bundle, std::string_view id, const Args* args = nullptr) {
  Formatted out;
  const Message* message = bundle.find_message(id);
  EXPECT_NE(message, nullptr) << id;
  if (message == nullptr || !message->value) return out;
  out.text = bundle.format_pattern(*message->value, args, out.errors);
  return out;
}

// Drops ids and attributes but keeps order and number, so a case must list every error, repeated
// ones included.
std::vector<FormatError::Kind> kinds(const std::vector<FormatError>& errors) {
  std::vector<FormatError::Kind> out;
  for (const FormatError& error : errors) out.push_back(error.kind);
  return out;
}

using K = FormatError::Kind;

// One row of the table. The source must define a message named key, as that is the one formatted;
// errors lists the expected kinds in the order they are reported.
struct FormatCase {
  const char* name;
  const char* ftl;
  Args args;
  std::string expected;
  std::vector<K> errors;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, FormatsKeyMessage) {
  const FormatCase& c = GetParam();
  const Bundle bundle = make_bundle(c.ftl);
  const Formatted out = format(bundle, "key", &c.args);
  EXPECT_EQ(out.text, c.expected);
  EXPECT_EQ(kinds(out.errors), c.errors) << describe_format_errors(out.errors);
}

// Tells the ways of matching apart. [0] matches by number, [one] by the English plural category,
// and [few], which English lacks, only by the text "few". Both $n inside variants show how the
// number is written.
const char* const kSelect =
    "key = { $n ->\n"
    "    [0] zero\n"
    "    [one] one {$n}\n"
    "    [few] few\n"
    "   *[other] other {$n}\n"
    "}\n";

// A few rows need working out. In SelectVisibleFraction, 1 with one fraction digit is written 1.0,
// which English puts in "other", not "one". SelectMissingSelector reports two errors, one for the
// selector and one for {$n} in the default variant it falls back to. In MutualReference, key opens
// other, which meets key again while it is still being formatted, so only the inner reference
// stays as source: "<({key})>".
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTest,
    ::testing::Values(
        FormatCase{"PlainText", "key = Hello, world!\n", {}, "Hello, world!", {}},
        FormatCase{"Multiline", "key =\n    a\n      b\n\n    c\n", {}, "a\n  b\n\nc", {}},
        FormatCase{"StringLiteral", "key = {\"\\u0041\\\\{\"}\n", {}, "A\\{", {}},
        FormatCase{"NumberLiteral", "key = { 007.50 } { -0 }\n", {}, "7.50 -0", {}},
        FormatCase{"TextVariable", "key = Hi {$name}!\n", {{"name", Value{std::string("Ann")}}}, "Hi Ann!", {}},
        FormatCase{"NumberVariable", "key = {$n}\n", {{"n", Value{Number::from_double(2.5)}}}, "2.5", {}},
        FormatCase{"MissingVariable", "key = Hi {$name}!\n", {}, "Hi {$name}!", {K::UnknownVariable}},
        FormatCase{"MessageReference", "other = O\nkey = [{other}]\n", {}, "[O]", {}},
        FormatCase{"AttributeReference", "m = M\n    .title = T\nkey = {m.title}\n", {}, "T", {}},
        FormatCase{"MissingMessage", "key = {nope}\n", {}, "{nope}", {K::UnknownMessage}},
        FormatCase{"MissingAttribute", "m = M\nkey = {m.nope}\n", {}, "{m.nope}", {K::UnknownAttribute}},
        FormatCase{"MessageWithoutValue", "m =\n    .a = A\nkey = {m}\n", {}, "{m}", {K::NoValue}},
        FormatCase{"Term", "-brand = Firefox\nkey = Use {-brand}\n", {}, "Use Firefox", {}},
        FormatCase{"TermArguments",
                   "-brand = { $case ->\n   *[nom] Firefox\n    [gen] Firefoxa\n}\n"
                   "key = {-brand} {-brand(case: \"gen\")}\n",
                   {}, "Firefox Firefoxa", {}},
        FormatCase{"TermDoesNotSeeCallerVariables", "-t = [{$x}]\nkey = {-t}\n",
                   {{"x", Value{std::string("X")}}}, "[{$x}]", {}},
        FormatCase{"TermAttributeSelector",
                   "-t = T\n    .gender = fem\nkey = { -t.gender ->\n    [fem] F\n   *[other] O\n}\n",
                   {}, "F", {}},
        FormatCase{"MissingTerm", "key = {-nope} { -nope.a ->\n   *[x] X\n}\n", {}, "{-nope} X",
                   {K::UnknownTerm, K::UnknownTerm}},
        FormatCase{"Function", "key = {NUMBER($n, minimumFractionDigits: 2)}\n", {}, "{NUMBER()}",
                   {K::UnknownFunction}},
        FormatCase{"SelectNumberKey", kSelect, {{"n", Value{Number::from_integer(0)}}}, "zero", {}},
        FormatCase{"SelectPluralOne", kSelect, {{"n", Value{Number::from_integer(1)}}}, "one 1", {}},
        FormatCase{"SelectPluralOther", kSelect, {{"n", Value{Number::from_integer(5)}}}, "other 5", {}},
        FormatCase{"SelectVisibleFraction", kSelect, {{"n", Value{Number::from_double(1.0, 1)}}},
                   "other 1.0", {}},
        FormatCase{"SelectText", kSelect, {{"n", Value{std::string("few")}}}, "few", {}},
        FormatCase{"SelectMissingSelector", kSelect, {}, "other {$n}",
                   {K::UnknownVariable, K::UnknownVariable}},
        FormatCase{"SelectNumberLiteralKey", "key = { 1.0 ->\n    [1] exact\n   *[other] other\n}\n", {},
                   "exact", {}},
        FormatCase{"NestedSelect",
                   "key = { $a ->\n   *[x] { $b ->\n        [y] XY\n       *[z] XZ\n    }\n}\n",
                   {{"a", Value{std::string("x")}}, {"b", Value{std::string("y")}}}, "XY", {}},
        FormatCase{"NestedPlaceable", "key = {{{\"deep\"}}}\n", {}, "deep", {}},
        FormatCase{"SelfReference", "key = a{key}b\n", {}, "a{key}b", {K::Cyclic}},
        FormatCase{"MutualReference", "key = <{other}>\nother = ({key})\n", {}, "<({key})>", {K::Cyclic}},
        FormatCase{"TermCycle", "-t = {-t}\nkey = {-t}\n", {}, "{-t}", {K::Cyclic}}),
    [](const ::testing::TestParamInfo<FormatCase>& param_info) {
      // Becomes part of the test's name, so each name must be unique and use only letters, digits
      // or underscores.
      return std::string(param_info.param.name);
    });

// Russian goes by the last digits: 21 is "one" like 1, and 24 is "few" like 2, but 11 and 112 are
// "many" because of the teens. A visible fraction gives "other", so 1 with one digit, written 1.0,
// differs from plain 1.
TEST(Format, RussianPluralCategories) {
  const Bundle bundle = make_bundle(
      "key = { $n ->\n [one] one\n [few] few\n [many] many\n *[other] other\n}\n", "ru");
  const struct {
    double value;
    int fraction_digits;
    const char* category;
  } cases[] = {{1, 0, "one"}, {21, 0, "one"}, {2, 0, "few"},   {24, 0, "few"},   {5, 0, "many"},
               {11, 0, "many"}, {0, 0, "many"}, {1.5, 0, "other"}, {1, 1, "other"}, {112, 0, "many"}};
  for (const auto& c : cases) {
    const Args args{{"n", Value{Number::from_double(c.value, c.fraction_digits)}}};
    EXPECT_EQ(format(bundle, "key", &args).text, c.category) << c.value;
  }
}

// m0 refers to m1 and so on up to m80, so no message repeats and the cycle check cannot stop it.
// One error is expected, and the brace in the text is the reference left unresolved where the
// limit struck.
TEST(Format, LongReferenceChainStopsAtTheDepthLimit) {
  std::string ftl;
  for (int i = 0; i < 80; ++i) ftl += 'm' + std::to_string(i) + " = {m" + std::to_string(i + 1) + "}\n";
  ftl += "m80 = end\n";
  const Bundle bundle = make_bundle(ftl);
  const Formatted out = format(bundle, "m0");
  EXPECT_EQ(kinds(out.errors), std::vector<K>{K::TooDeep});
  EXPECT_NE(out.text.find('{'), std::string::npos);
}

// Each message names the next one twice, so m0 would grow to 2^40 copies of x although the nesting
// is only 40 deep. The limit on placeables has to end it, and its error must be the last, meaning
// that nothing is reported after the cut.
TEST(Format, ExponentialExpansionIsCut) {
  std::string ftl;
  for (int i = 0; i < 40; ++i) {
    const std::string next = 'm' + std::to_string(i + 1);
    ftl += 'm' + std::to_string(i) + " = {" + next + "}{" + next + "}\n";
  }
  ftl += "m40 = x\n";
  const Bundle bundle = make_bundle(ftl);
  const Formatted out = format(bundle, "m0");
  ASSERT_FALSE(out.errors.empty());
  EXPECT_EQ(out.errors.back().kind, K::TooManyPlaceables);
  EXPECT_LE(out.text.size(), kMaxPlaceables);
}

// The marks are U+2068 before and U+2069 after the value, written as UTF-8 bytes. The switch also
// affects messages added before it was set.
TEST(Format, IsolationMarksOnlyWhenSwitchedOn) {
  Bundle bundle = make_bundle("key = Hi {$x}!\nsingle = {$x}\n");
  const Args args{{"x", Value{std::string("X")}}};
  EXPECT_EQ(format(bundle, "key", &args).text, "Hi X!");
  bundle.set_use_isolating(true);
  EXPECT_EQ(format(bundle, "key", &args).text, "Hi \xE2\x81\xA8X\xE2\x81\xA9!");
  // A pattern of one placeable gets no marks.
  EXPECT_EQ(format(bundle, "single", &args).text, "X");
}

// The second resource clashes with the first over a and -t, and with itself over b. Errors follow
// source order and give a term's id without its dash. The resource still counts, and its first b
// is usable.
TEST(Bundle, KeepsFirstDefinitionAndReportsConflictsInOrder) {
  Bundle bundle({"en"});
  EXPECT_TRUE(bundle.add_resource(parse_resource("a = first\n-t = T1\n").resource).empty());
  const std::vector<BundleError> errors =
      bundle.add_resource(parse_resource("b = B\na = second\n-t = T2\nb = again\n").resource);
  // Stops the test here on a wrong count, as the lines below index the vector.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].kind, BundleError::EntryKind::Message);
  EXPECT_EQ(errors[0].id, "a");
  EXPECT_EQ(errors[1].kind, BundleError::EntryKind::Term);
  EXPECT_EQ(errors[1].id, "t");
  EXPECT_EQ(errors[2].id, "b");
  EXPECT_EQ(bundle.resource_count(), 2u);
  EXPECT_EQ(format(bundle, "a").text, "first");
  EXPECT_EQ(format(bundle, "b").text, "B");
}

// Terms are looked up without the dash, so x names both a message and a term, while "-x" is no
// message id.
TEST(Bundle, MessagesAndTermsHaveSeparateIds) {
  Bundle bundle({"en"});
  EXPECT_TRUE(bundle.add_resource(parse_resource("x = message\n-x = term\n").resource).empty());
  EXPECT_TRUE(bundle.has_message("x"));
  EXPECT_NE(bundle.find_term("x"), nullptr);
  EXPECT_FALSE(bundle.has_message("-x"));
}

// Ids are quoted and escaped, the attribute line appears only when there is one, and the kind
// without an id has no braces. An empty list still takes two lines.
TEST(Format, ErrorDescriptionIsMultiLine) {
  const std::vector<FormatError> errors = {
      {K::UnknownMessage, "a\"b", std::nullopt},
      {K::UnknownAttribute, "m", std::string("attr")},
      {K::TooManyPlaceables, "", std::nullopt},
  };
  EXPECT_EQ(describe_format_errors(errors),
            "[\n"
            "    UnknownMessage {\n"
            "        id: \"a\\\"b\",\n"
            "    },\n"
            "    UnknownAttribute {\n"
            "        id: \"m\",\n"
            "        attribute: \"attr\",\n"
            "    },\n"
            "    TooManyPlaceables,\n"
            "]");
  EXPECT_EQ(describe_format_errors({}), "[\n]");
}

// Large values are written without an exponent, and the digit count pads, so 3 with two digits is
// "3.00". A literal loses leading zeros but keeps trailing ones: "-0012.340" becomes "-12.340",
// and "000" keeps one zero.
TEST(Number, TextForms) {
  EXPECT_EQ(Number::from_integer(-42).text(), "-42");
  EXPECT_EQ(Number::from_double(0.1).text(), "0.1");
  EXPECT_EQ(Number::from_double(3, 2).text(), "3.00");
  EXPECT_EQ(Number::from_double(1e21).text(), "1000000000000000000000");
  EXPECT_EQ(Number::from_double(std::numeric_limits<double>::quiet_NaN()).text(), "NaN");
  EXPECT_EQ(Number::from_double(-std::numeric_limits<double>::infinity()).text(), "-Infinity");
  EXPECT_EQ(Number::from_literal("-0012.340").text(), "-12.340");
  EXPECT_EQ(Number::from_literal("000").text(), "0");
  EXPECT_DOUBLE_EQ(Number::from_literal("-12.5").value(), -12.5);
}

}  // namespace
}  // namespace kwm::fluent
