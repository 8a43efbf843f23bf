// The syntax tree of a Fluent (FTL) resource and its parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kwm::fluent {

struct Expression;

// Text as written in the pattern, after indentation was removed.
struct TextElement {
  std::string value;
};

struct Placeable {
  std::unique_ptr<Expression> expression;
};

using PatternElement = std::variant<TextElement, Placeable>;

struct Pattern {
  std::vector<PatternElement> elements;
};

struct StringLiteral {
  std::string value;  // with escapes resolved
};

struct NumberLiteral {
  std::string raw;  // as written, "-"? digits ("." digits)?
};

struct VariableReference {
  std::string id;
};

struct MessageReference {
  std::string id;
  std::optional<std::string> attribute;
};

struct NamedArgument {
  std::string name;
  std::variant<StringLiteral, NumberLiteral> value;
};

struct CallArguments {
  std::vector<Expression> positional;
  std::vector<NamedArgument> named;
};

struct TermReference {
  std::string id;  // without the leading "-"
  std::optional<std::string> attribute;
  std::optional<CallArguments> arguments;
};

struct FunctionReference {
  std::string id;
  CallArguments arguments;
};

struct VariantKey {
  // An identifier key, or a number key when is_number is set.
  std::string name;
  bool is_number = false;
};

struct Variant {
  VariantKey key;
  Pattern value;
  bool is_default = false;
};

struct SelectExpression {
  std::unique_ptr<Expression> selector;
  std::vector<Variant> variants;
};

struct Expression {
  std::variant<StringLiteral, NumberLiteral, VariableReference, MessageReference, TermReference,
               FunctionReference, Placeable, SelectExpression>
      value;
};

struct Attribute {
  std::string id;
  Pattern value;
};

struct Message {
  std::string id;
  std::optional<Pattern> value;
  std::vector<Attribute> attributes;
};

struct Term {
  std::string id;  // without the leading "-"
  Pattern value;
  std::vector<Attribute> attributes;
};

struct Comment {
  int level = 0;  // 1 for "#", 2 for "##", 3 for "###"
  std::string content;
};

// Source text the parser could not read as an entry; start and end are byte offsets.
struct Junk {
  std::string content;
  std::size_t start = 0;
  std::size_t end = 0;
};

using Entry = std::variant<Message, Term, Comment, Junk>;

struct Resource {
  std::vector<Entry> body;
};

enum class ParseErrorKind : std::uint8_t {
  ExpectedToken,                 // value: one character
  ExpectedCharRange,             // value: the range text
  ExpectedMessageField,          // value: the message id
  ExpectedTermField,             // value: the term id
  ForbiddenCallee,
  MissingDefaultVariant,
  MissingValue,
  MultipleDefaultVariants,
  MessageReferenceAsSelector,
  TermReferenceAsSelector,
  MessageAttributeAsSelector,
  TermAttributeAsPlaceable,
  UnterminatedStringLiteral,
  PositionalArgumentFollowsNamed,
  DuplicatedNamedArgument,       // value: the argument name
  UnknownEscapeSequence,         // value: the text after the backslash
  InvalidUnicodeEscapeSequence,  // value: the text after the backslash
  UnbalancedClosingBrace,
  ExpectedInlineExpression,
  ExpectedSimpleExpressionAsSelector,
  ExpectedLiteral,
  NestingTooDeep,                // expressions nested deeper than the parser follows
};

struct ParseError {
  ParseErrorKind kind = ParseErrorKind::ExpectedToken;
  std::string value;  // the kind's value, when it has one (a character is stored as its UTF-8 text)
  std::size_t start = 0;  // byte offsets in the parsed text
  std::size_t end = 0;

  // "ExpectedToken('=')", "ExpectedCharRange { range: \"a-zA-Z\" }", "MissingValue", ...
  std::string kind_text() const;
};

struct ParseResult {
  Resource resource;
  std::vector<ParseError> errors;  // one for each Junk entry, in source order
};

// Deepest nesting of placeables and call argument lists the parser follows; an entry that
// nests deeper becomes Junk.
inline constexpr std::size_t kMaxExpressionDepth = 64;

// Appends text with a backslash before the quote character and the backslash, and control
// characters escaped (\n, \r, \t, \0, \u{hex}).
void append_escaped(std::string& out, std::string_view text, char quote);

// Parses an FTL text. Never fails: unreadable entries become Junk with one error each.
ParseResult parse_resource(std::string_view source);

}  // namespace kwm::fluent
