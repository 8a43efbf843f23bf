// Recursive-descent FTL parser with line-based Junk recovery.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "common/ascii.hpp"
#include "fluent/syntax.hpp"
#include "unicode/utf8.hpp"

namespace kwm::fluent {
namespace {

// Thrown inside the parser only: ends the current entry, which then becomes Junk.
struct EntryFailure {
  ParseError error;
};

using ascii::is_alpha;
using ascii::is_digit;
using ascii::is_hex_digit;

constexpr bool is_identifier_char(char c) { return ascii::is_alphanumeric(c) || c == '_' || c == '-'; }

constexpr bool is_function_name_char(char c) {
  return ascii::is_upper(c) || is_digit(c) || c == '_' || c == '-';
}

bool is_function_name(std::string_view id) {
  return !id.empty() && ascii::is_upper(id[0]) && ascii::all_of(id, is_function_name_char);
}

// Byte length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
// Adjacent text and the indentation between lines, before the common indent is removed.
struct RawElement {
  // The kind says which of the other two members is filled. Indent text is line ends followed by
  // spaces, in that order, which dedent relies on when it cuts from the end.
  enum class Kind : std::uint8_t { Text, Indent, Placeable } kind;
  std::string text;
  Placeable placeable;
};

class Parser {
 public:
  explicit Parser(std::string_view source) : src_(source) {}

  // Each turn starts on a line with content and adds either one parsed entry, or one Junk entry
  // together with one error. The loop ends because both outcomes leave pos_ beyond entry_start.
  ParseResult run() {
    ParseResult result;
    skip_blank_block();
    while (!at_eof()) {
      const std::size_t entry_start = pos_;
      // Moving out of an optional leaves it engaged, so the reset below is needed before get_entry
      // may store an error for a later line.
      std::optional<ParseError> inherited = std::move(pending_error_);
      const std::size_t inherited_line = pending_line_;
      pending_error_.reset();
      try {
        Entry entry = get_entry();
        // The entry is stored only after its line end has been accepted, so a failure here cannot
        // leave both the entry and a Junk copy in the body.
        expect_line_end();
        result.resource.body.push_back(std::move(entry));
      } catch (EntryFailure& failure) {
        // Has to come first: it sets pos_ to the end of the Junk, which the clamping and the
        // substr below use.
        skip_to_next_entry_start(entry_start);
        // A line the previous entry left because its attribute did not parse fails for the
        // attribute's reason.
        ParseError error = inherited && inherited_line == entry_start ? std::move(*inherited)
                                                                      : std::move(failure.error);
        // The failure point may lie past the Junk after the step back. In "a = {\nb = 1" the
        // missing "}" is noticed at offset 8, but the Junk is [0, 6), so the error range becomes
        // [6, 6).
        error.start = std::clamp(error.start, entry_start, pos_);
        error.end = std::clamp(error.end, error.start, std::max(pos_, error.start));
        result.resource.body.emplace_back(
            Junk{std::string(src_.substr(entry_start, pos_ - entry_start)), entry_start, pos_});
        result.errors.push_back(std::move(error));
      }
      skip_blank_block();
    }
    return result;
  }

 private:
  // --- primitive scanning ------------------------------------------------------------------

  bool at_eof() const { return pos_ >= src_.size(); }
  bool at_eof(std::size_t p) const { return p >= src_.size(); }
  // Reading past the end gives '\0', which matches none of the syntax characters, so look-ahead
  // needs no bounds check. A NUL byte in the source looks the same, and only at_eof tells the two
  // apart.
  char at(std::size_t p) const { return p < src_.size() ? src_[p] : '\0'; }
  char current() const { return at(pos_); }

  // Length of the line end at p: 1 for "\n", 2 for "\r\n", 0 otherwise.
  std::size_t line_end_length(std::size_t p) const {
    if (at_eof(p)) return 0;
    if (src_[p] == '\n') return 1;
    // A '\r' without '\n' after it is no line end and stays ordinary text.
    if (src_[p] == '\r' && p + 1 < src_.size() && src_[p + 1] == '\n') return 2;
    return 0;
  }
  bool at_line_end(std::size_t p) const { return line_end_length(p) != 0; }
  bool at_line_end() const { return at_line_end(pos_); }

  std::size_t char_length_at(std::size_t p) const {
    if (at_eof(p)) return 0;
    return unicode::utf8_sequence_at(src_.data() + p, src_.data() + src_.size()).length;
  }

  [[noreturn]] void fail(ParseErrorKind kind, std::string value = {}) const {
    // The range covers the whole character at pos_, not just its first byte, and is empty at the
    // end of the source.
    fail_at(kind, pos_, pos_ + char_length_at(pos_), std::move(value));
  }
  [[noreturn]] void fail_at(ParseErrorKind kind, std::size_t start, std::size_t end,
                            std::string value = {}) const {
    throw EntryFailure{ParseError{kind, std::move(value), start, end}};
  }

  void expect_char(char c) {
    if (current() == c && !at_eof()) {
      ++pos_;
      return;
    }
    fail(ParseErrorKind::ExpectedToken, std::string(1, c));
  }

  void expect_line_end() {
    // The end of the source counts as a line end, so the last entry needs no newline.
    if (at_eof()) return;
    if (const std::size_t n = line_end_length(pos_); n != 0) {
      pos_ += n;
      return;
    }
    fail(ParseErrorKind::ExpectedToken, "\n");
  }

  std::size_t skip_blank_inline_from(std::size_t p) const {
    while (at(p) == ' ') ++p;
    return p;
  }
  std::size_t skip_blank_inline() {
    const std::size_t start = pos_;
    pos_ = skip_blank_inline_from(pos_);
    return pos_ - start;
  }

  // Skips blank lines from p, which starts a line; returns the start of the next line with
  // content (or the end of the text) and counts the line ends passed.
  std::size_t skip_blank_block_from(std::size_t p, std::size_t* line_ends = nullptr) const {
    // For "  \n\n  x" the result is offset 4, the start of the line with "x", and the count is 2.
    // Callers may also pass the line end that closes a content line, which is then counted as
    // well.
    std::size_t count = 0;
    for (;;) {
      const std::size_t line_start = p;
      p = skip_blank_inline_from(p);
      if (const std::size_t n = line_end_length(p); n != 0) {
        p += n;
        ++count;
        continue;
      }
      if (at_eof(p)) break;
      // Gives the indentation back, because callers need it to decide on continuation and to
      // measure the indent.
      p = line_start;
      break;
    }
    if (line_ends != nullptr) *line_ends = count;
    return p;
  }
  void skip_blank_block() { pos_ = skip_blank_block_from(pos_); }

  // Blanks: spaces and line ends.
  std::size_t skip_blank_from(std::size_t p) const {
    for (;;) {
      if (at(p) == ' ' && !at_eof(p)) {
        ++p;
      } else if (const std::size_t n = line_end_length(p); n != 0) {
        p += n;
      } else {
        return p;
      }
    }
  }
  void skip_blank() { pos_ = skip_blank_from(pos_); }

  // Moves past a broken entry: back to the last line end before the failure point when that
  // lies inside the entry, then on to the next line that may start an entry.
  void skip_to_next_entry_start(std::size_t junk_start) {
    if (pos_ > src_.size()) pos_ = src_.size();
    if (pos_ > 0) {
      // A failed construct may have run over several lines. Stepping back to the last newline lets
      // the line of the failure start an entry itself: in "a = {\nb = 1", "b = 1" is parsed on its
      // own. A positive pos_ means the source is not empty, so size() - 1 cannot wrap.
      const std::size_t last_newline = src_.rfind('\n', std::min(pos_, src_.size() - 1));
      // A newline at or before the start of the entry is ignored, since going back there would
      // read the same entry again without end.
      if (last_newline != std::string_view::npos && junk_start < last_newline) pos_ = last_newline;
    }
    while (!at_eof()) {
      if (src_[pos_] != '\n') {
        ++pos_;
        continue;
      }
      ++pos_;
      const char c = current();
      // Only the first column counts, so indented lines and lines starting with "}", "[" or "."
      // are swallowed by the Junk.
      if (!at_eof() && (is_alpha(c) || c == '-' || c == '#')) break;
    }
  }

  // --- entries -----------------------------------------------------------------------------

  Entry get_entry() {
    // Entries must start in the first column. An indented line reaches the final fail, because its
    // first character is a space.
    const char c = current();
    if (c == '#') return get_comment();
    if (c == '-') return get_term();
    if (is_alpha(c)) return get_message();
    fail(ParseErrorKind::ExpectedCharRange, "a-zA-Z");
  }

  Comment get_comment() {
    Comment comment;
    // Takes at most three "#"; a fourth is left for expect_char(' ') below and makes the line
    // fail.
    while (current() == '#' && comment.level < 3 && !at_eof()) {
      ++pos_;
      ++comment.level;
    }
    // A bare "#", "##" or "###" is a valid comment with empty content, so the space is required
    // only when text follows.
    if (!at_eof() && !at_line_end()) {
      expect_char(' ');
      const std::size_t start = pos_;
      while (!at_eof() && !at_line_end()) ++pos_;
      comment.content = std::string(src_.substr(start, pos_ - start));
    }
    return comment;
  }

  std::string get_identifier() {
    if (!is_alpha(current()) || at_eof()) fail(ParseErrorKind::ExpectedCharRange, "a-zA-Z");
    const std::size_t start = pos_;
    ++pos_;
    while (!at_eof() && is_identifier_char(current())) ++pos_;
    return std::string(src_.substr(start, pos_ - start));
  }

  Message get_message() {
    const std::size_t start = pos_;
    Message message;
    message.id = get_identifier();
    skip_blank_inline();
    expect_char('=');
    message.value = maybe_get_pattern();
    message.attributes = get_attributes();
    // The value may be missing as long as an attribute follows. For "foo =" with neither, the
    // error covers [0, 5), from the identifier to the line end.
    if (!message.value && message.attributes.empty()) {
      fail_at(ParseErrorKind::ExpectedMessageField, start, pos_, message.id);
    }
    return message;
  }

  Term get_term() {
    const std::size_t start = pos_;
    expect_char('-');
    Term term;
    term.id = get_identifier();
    skip_blank_inline();
    expect_char('=');
    std::optional<Pattern> value = maybe_get_pattern();
    // Unlike a message, a term needs a value even when it has attributes, so this check comes
    // before they are read.
    if (!value) fail_at(ParseErrorKind::ExpectedTermField, start, pos_, term.id);
    term.value = std::move(*value);
    term.attributes = get_attributes();
    return term;
  }

  std::vector<Attribute> get_attributes() {
    std::vector<Attribute> attributes;
    for (;;) {
      // Only looks ahead: pos_ stays at the line end when no attribute follows, because run()
      // still has to consume that line end.
      const std::size_t p = skip_blank_from(pos_);
      if (at(p) != '.' || at_eof(p) || p == pos_) break;
      // An attribute that does not parse is no attribute: the entry ends before its line,
      // which then starts the next entry.
      const std::size_t before = pos_;
      try {
        pos_ = p + 1;
        attributes.push_back(get_attribute());
      } catch (EntryFailure& failure) {
        // Undoes everything the attribute consumed, so the entry ends cleanly with the attributes
        // read so far and run() meets the broken line next.
        pos_ = before;
        const std::size_t newline = src_.rfind('\n', p);
        // Stores the start of the line, not the position of the ".", because run() compares it
        // with entry_start, which precedes any indentation.
        pending_line_ = newline == std::string_view::npos ? 0 : newline + 1;
        pending_error_ = std::move(failure.error);
        break;
      }
    }
    return attributes;
  }

  Attribute get_attribute() {
    Attribute attribute;
    attribute.id = get_identifier();
    skip_blank_inline();
    expect_char('=');
    std::optional<Pattern> value = maybe_get_pattern();
    // An attribute such as ".title =" with nothing after it fails here, and get_attributes catches
    // the failure.
    if (!value) fail(ParseErrorKind::MissingValue);
    attribute.value = std::move(*value);
    return attribute;
  }

  // --- patterns ----------------------------------------------------------------------------

  // p starts a line with content: the line continues a pattern when it starts with a
  // placeable, or is indented and does not start with "}", ".", "[" or "*".
  bool is_value_continuation(std::size_t p) const {
    const std::size_t q = skip_blank_inline_from(p);
    if (at(q) == '{' && !at_eof(q)) return true;
    // Without indentation only a "{" can continue a pattern; other text in the first column
    // belongs to the next entry.
    if (q == p || at_eof(q) || at_line_end(q)) return false;
    const char c = src_[q];
    // These characters start the syntax around a pattern: the end of a placeable, an attribute, a
    // variant or a default variant. To begin a continuation line with one as text, it has to be
    // written as a string literal in a placeable.
    return c != '}' && c != '.' && c != '[' && c != '*';
  }

  std::optional<Pattern> maybe_get_pattern() {
    skip_blank_inline();
    // Text on the same line gives an inline pattern. Otherwise the value may start on a later
    // line, as in "foo =\n    bar", and is then read as a block. No value leaves pos_ at the line
    // end or the end of the source.
    if (!at_eof() && !at_line_end()) return get_pattern(false);
    if (at_eof()) return std::nullopt;
    const std::size_t p = skip_blank_block_from(pos_);
    if (is_value_continuation(p)) {
      pos_ = p;
      return get_pattern(true);
    }
    return std::nullopt;
  }

  Pattern get_pattern(bool block) {
    std::vector<RawElement> raw;
    // The first line of an inline pattern has no indentation to measure, so the minimum starts at
    // the largest value and only continuation lines lower it.
    std::size_t common_indent = std::numeric_limits<std::size_t>::max();
    if (block) {
      const std::size_t indent = skip_blank_inline();
      // The indent of the first block line is recorded without a newline, so it counts towards the
      // common indent but the value does not begin with a line break.
      raw.push_back(RawElement{RawElement::Kind::Indent, std::string(indent, ' '), {}});
      common_indent = indent;
    }
    while (!at_eof()) {
      if (at_line_end()) {
        std::size_t line_ends = 0;
        const std::size_t p = skip_blank_block_from(pos_, &line_ends);
        // Leaves pos_ at the line end, which run() or get_variants() then consumes.
        if (!is_value_continuation(p)) break;
        pos_ = p;
        const std::size_t indent = skip_blank_inline();
        common_indent = std::min(common_indent, indent);
        // Keeps one "\n" per line end passed, so blank lines inside a value survive, while "\r\n"
        // becomes "\n" and spaces on blank lines are dropped.
        std::string text(line_ends, '\n');
        text.append(indent, ' ');
        raw.push_back(RawElement{RawElement::Kind::Indent, std::move(text), {}});
        continue;
      }
      const char c = current();
      if (c == '{') {
        raw.push_back(RawElement{RawElement::Kind::Placeable, {}, get_placeable()});
      } else if (c == '}') {
        // A "}" within a line of text is an error, also in the last variant of a select. The "}"
        // that closes a select must therefore stand on a line after that variant.
        fail(ParseErrorKind::UnbalancedClosingBrace);
      } else {
        const std::size_t start = pos_;
        while (!at_eof() && !at_line_end() && current() != '{' && current() != '}') ++pos_;
        raw.push_back(
            RawElement{RawElement::Kind::Text, std::string(src_.substr(start, pos_ - start)), {}});
      }
    }
    return dedent(std::move(raw), common_indent);
  }

  // Runs once all lines are read, since the common indent is unknown until then. It shortens the
  // Indent elements, joins neighbouring text into single TextElements and trims the end of the
  // pattern.
  static Pattern dedent(std::vector<RawElement> raw, std::size_t common_indent) {
    Pattern pattern;
    for (RawElement& element : raw) {
      if (element.kind == RawElement::Kind::Placeable) {
        pattern.elements.emplace_back(std::move(element.placeable));
        continue;
      }
      if (element.kind == RawElement::Kind::Indent) {
        // Cuts spaces from the end and leaves the newlines in front. With a common indent of 2,
        // "\n" plus four spaces becomes "\n" plus two. No recorded indent is below the minimum, so
        // the cut does not reach a newline.
        const std::size_t cut = std::min(common_indent, element.text.size());
        element.text.resize(element.text.size() - cut);
        if (element.text.empty()) continue;
      }
      if (!pattern.elements.empty()) {
        if (auto* previous = std::get_if<TextElement>(&pattern.elements.back())) {
          previous->value += element.text;
          continue;
        }
      }
      pattern.elements.emplace_back(TextElement{std::move(element.text)});
    }
    if (!pattern.elements.empty()) {
      if (auto* last = std::get_if<TextElement>(&pattern.elements.back())) {
        std::string& text = last->value;
        // Only the last text element is trimmed; spaces before a placeable belong to the value.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) {
          text.pop_back();
        }
        // Happens for "{$x}  ", where the text after the placeable was nothing but spaces.
        if (text.empty()) pattern.elements.pop_back();
      }
    }
    return pattern;
  }

  // --- expressions -------------------------------------------------------------------------

  Placeable get_placeable() {
    // Limits recursion, so deeply nested input ends as an error and not in stack exhaustion. The
    // check precedes the guard, so a refused level is not counted.
    if (depth_ >= kMaxExpressionDepth) fail(ParseErrorKind::NestingTooDeep);
    // The destructor lowers the count also when EntryFailure unwinds, so the next entry starts
    // again from zero.
    const DepthGuard guard(depth_);
    expect_char('{');
    skip_blank();
    Placeable placeable{std::make_unique<Expression>(get_expression())};
    expect_char('}');
    return placeable;
  }

  Expression get_expression() {
    // Reads an inline expression first and decides afterwards: with "->" behind it, it is the
    // selector of a select expression, otherwise it is the result. The saved offsets let the
    // errors point at the selector without the blanks after it.
    const std::size_t selector_start = pos_;
    Expression selector = get_inline_expression();
    const std::size_t selector_end = pos_;
    skip_blank();
    if (current() == '-' && at(pos_ + 1) == '>' && pos_ + 1 < src_.size()) {
      if (const auto* message = std::get_if<MessageReference>(&selector.value)) {
        fail_at(message->attribute ? ParseErrorKind::MessageAttributeAsSelector
                                   : ParseErrorKind::MessageReferenceAsSelector,
                selector_start, selector_end);
      }
      if (const auto* term = std::get_if<TermReference>(&selector.value)) {
        // A term may be a selector only through an attribute, as in "-brand.gender ->". Outside a
        // selector the rule is reversed, and the check after this block rejects the attribute.
        if (!term->attribute) {
          fail_at(ParseErrorKind::TermReferenceAsSelector, selector_start, selector_end);
        }
      }
      if (std::holds_alternative<Placeable>(selector.value)) {
        fail_at(ParseErrorKind::ExpectedSimpleExpressionAsSelector, selector_start, selector_end);
      }
      pos_ += 2;
      skip_blank_inline();
      // The variants must start on a new line; "{ $n -> [one] x" fails here.
      expect_line_end();
      SelectExpression select;
      select.selector = std::make_unique<Expression>(std::move(selector));
      select.variants = get_variants();
      return Expression{std::move(select)};
    }
    if (const auto* term = std::get_if<TermReference>(&selector.value)) {
      if (term->attribute) {
        fail_at(ParseErrorKind::TermAttributeAsPlaceable, selector_start, selector_end);
      }
    }
    return selector;
  }

  // Reads variants until something other than "[" or "*[" follows and leaves that for
  // get_placeable, which expects "}". Exactly one variant must be marked with "*"; an empty list
  // fails for want of a default.
  std::vector<Variant> get_variants() {
    std::vector<Variant> variants;
    bool has_default = false;
    skip_blank();
    for (;;) {
      const char c = current();
      const bool starts_variant =
          !at_eof() && (c == '[' || (c == '*' && at(pos_ + 1) == '[' && pos_ + 1 < src_.size()));
      if (!starts_variant) break;
      Variant variant;
      if (c == '*') {
        if (has_default) fail(ParseErrorKind::MultipleDefaultVariants);
        ++pos_;
        variant.is_default = true;
        has_default = true;
      }
      expect_char('[');
      skip_blank();
      variant.key = get_variant_key();
      skip_blank();
      expect_char(']');
      std::optional<Pattern> value = maybe_get_pattern();
      if (!value) fail(ParseErrorKind::MissingValue);
      variant.value = std::move(*value);
      variants.push_back(std::move(variant));
      // Each variant ends its line. At the end of the source this passes, and the missing "}" is
      // reported by get_placeable.
      expect_line_end();
      skip_blank();
    }
    if (!has_default) fail(ParseErrorKind::MissingDefaultVariant);
    return variants;
  }

  VariantKey get_variant_key() {
    const char c = current();
    // Numeric keys keep their source text, so "1" and "1.0" are different keys. A "-" always means
    // a number here, and "-foo" fails for want of a digit.
    if (!at_eof() && (is_digit(c) || c == '-')) return VariantKey{get_number().raw, true};
    return VariantKey{get_identifier(), false};
  }

  bool is_number_start() const {
    // Tells "-5" from the term reference "-brand" by the character after the minus sign.
    const char c = current() == '-' ? at(pos_ + 1) : current();
    return is_digit(c);
  }

  std::string get_digits() {
    const std::size_t start = pos_;
    while (!at_eof() && is_digit(current())) ++pos_;
    if (pos_ == start) fail(ParseErrorKind::ExpectedCharRange, "0-9");
    return std::string(src_.substr(start, pos_ - start));
  }

  NumberLiteral get_number() {
    // Collects text and does no conversion, so "1.50" keeps its trailing zero and long numbers
    // lose no digits.
    std::string raw;
    if (current() == '-') {
      ++pos_;
      raw = "-";
    }
    raw += get_digits();
    // A point must be followed by a digit: "1." fails in get_digits.
    if (current() == '.' && !at_eof()) {
      ++pos_;
      raw += '.';
      raw += get_digits();
    }
    return NumberLiteral{std::move(raw)};
  }

  StringLiteral get_string() {
    const std::size_t start = pos_;
    expect_char('"');
    StringLiteral literal;
    for (;;) {
      // A literal cannot span lines. The error runs from the opening quote to the line end.
      if (at_eof() || at_line_end()) {
        fail_at(ParseErrorKind::UnterminatedStringLiteral, start, pos_);
      }
      const char c = current();
      if (c == '"') {
        ++pos_;
        return literal;
      }
      if (c == '\\') {
        get_escape_sequence(literal.value);
        continue;
      }
      // Copying byte by byte keeps UTF-8 intact, because no byte of a multibyte sequence equals a
      // quote, a backslash or a line end.
      literal.value.push_back(c);
      ++pos_;
    }
  }

  void get_escape_sequence(std::string& out) {
    const std::size_t start = pos_;
    ++pos_;  // the backslash
    const char c = current();
    if (!at_eof() && (c == '\\' || c == '"')) {
      out.push_back(c);
      ++pos_;
      return;
    }
    if (!at_eof() && (c == 'u' || c == 'U')) {
      const std::size_t digits = c == 'u' ? 4 : 6;
      ++pos_;
      std::uint32_t code_point = 0;
      for (std::size_t i = 0; i < digits; ++i) {
        const char h = current();
        if (at_eof() || !is_hex_digit(h)) {
          const std::size_t bad_end = pos_ + char_length_at(pos_);
          fail_at(ParseErrorKind::InvalidUnicodeEscapeSequence, start, bad_end,
                  std::string(src_.substr(start + 1, bad_end - start - 1)));
        }
        code_point = code_point * 16 + static_cast<std::uint32_t>(ascii::hex_digit_value(h));
        ++pos_;
      }
      unicode::append_utf8(out, static_cast<char32_t>(code_point));
      return;
    }
    const std::size_t end = pos_ + char_length_at(pos_);
    fail_at(ParseErrorKind::UnknownEscapeSequence, start, end,
            std::string(src_.substr(pos_, end - pos_)));
  }

  CallArguments get_call_arguments() {
    // Calls can nest in arguments without any placeable, as in "A(B(C()))", so argument lists
    // count against the same limit.
    if (depth_ >= kMaxExpressionDepth) fail(ParseErrorKind::NestingTooDeep);
    const DepthGuard guard(depth_);
    CallArguments arguments;
    expect_char('(');
    skip_blank();
    for (;;) {
      if (current() == ')') break;
      const std::size_t argument_start = pos_;
      Expression expression = get_inline_expression();
      const std::size_t argument_end = pos_;
      skip_blank();
      if (current() == ':' && !at_eof()) {
        // A name looks like a message reference until the ":" is seen, so it is parsed as one and
        // converted here. Any other expression before ":", or a reference with an attribute, is
        // rejected.
        const auto* name = std::get_if<MessageReference>(&expression.value);
        if (name == nullptr || name->attribute) fail(ParseErrorKind::ExpectedToken, ")");
        ++pos_;
        skip_blank();
        NamedArgument named;
        named.name = name->id;
        // Named arguments take only number or string literals; variables and calls are refused.
        if (is_number_start()) {
          named.value = get_number();
        } else if (current() == '"') {
          named.value = get_string();
        } else {
          fail(ParseErrorKind::ExpectedLiteral);
        }
        for (const NamedArgument& earlier : arguments.named) {
          if (earlier.name == named.name) {
            // The range saved before the ":" covers the repeated name, not its value.
            fail_at(ParseErrorKind::DuplicatedNamedArgument, argument_start, argument_end,
                    named.name);
          }
        }
        arguments.named.push_back(std::move(named));
      } else {
        if (!arguments.named.empty()) {
          fail_at(ParseErrorKind::PositionalArgumentFollowsNamed, argument_start, argument_end);
        }
        arguments.positional.push_back(std::move(expression));
      }
      skip_blank();
      // After a comma the loop returns to its ")" test, so a trailing comma as in "F(1,)" is
      // accepted, while "F(,)" fails as a missing expression.
      if (current() == ',' && !at_eof()) {
        ++pos_;
        skip_blank();
        continue;
      }
      break;
    }
    expect_char(')');
    return arguments;
  }

  // Counts the placeables and call argument lists being read inside each other.
  class DepthGuard {
   public:
    // Keeps a reference to the caller's counter, which must outlive the guard; copying is deleted
    // because a copy would lower the count twice.
    explicit DepthGuard(std::size_t& depth) : count_(depth) { ++count_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    ~DepthGuard() { --count_; }

   private:
    std::size_t& count_;
  };

  Expression get_inline_expression() {
    const char c = current();
    if (at_eof()) fail(ParseErrorKind::ExpectedInlineExpression);
    if (c == '{') return Expression{get_placeable()};
    // Must come before the "-" branch below, which would otherwise read "-5" as a term and fail on
    // the digit.
    if (is_number_start()) return Expression{get_number()};
    if (c == '"') return Expression{get_string()};
    if (c == '$') {
      ++pos_;
      return Expression{VariableReference{get_identifier()}};
    }
    if (c == '-') {
      ++pos_;
      TermReference term;
      term.id = get_identifier();
      if (current() == '.' && !at_eof()) {
        ++pos_;
        term.attribute = get_identifier();
      }
      // Blanks, line ends included, may stand before "(". pos_ moves only if the parenthesis is
      // there, so otherwise the reference ends right after its name.
      const std::size_t p = skip_blank_from(pos_);
      if (at(p) == '(' && !at_eof(p)) {
        pos_ = p;
        term.arguments = get_call_arguments();
      }
      return Expression{std::move(term)};
    }
    if (is_alpha(c)) {
      const std::size_t start = pos_;
      std::string id = get_identifier();
      const std::size_t p = skip_blank_from(pos_);
      if (at(p) == '(' && !at_eof(p)) {
        // pos_ still stands after the name, so the error covers the name alone.
        if (!is_function_name(id)) fail_at(ParseErrorKind::ForbiddenCallee, start, pos_);
        pos_ = p;
        FunctionReference function;
        function.id = std::move(id);
        function.arguments = get_call_arguments();
        return Expression{std::move(function)};
      }
      MessageReference message;
      message.id = std::move(id);
      if (current() == '.' && !at_eof()) {
        ++pos_;
        message.attribute = get_identifier();
      }
      return Expression{std::move(message)};
    }
    fail(ParseErrorKind::ExpectedInlineExpression);
  }

  // A view of the caller's text, which must stay alive while the parser runs. Identifiers, pattern
  // text and Junk are copied out of it.
  std::string_view src_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  // Error of the last attribute that did not parse, waiting for the Junk made from its line. run()
  // uses it only when that entry starts at pending_line_, so an error from a line already
  // swallowed by other Junk is dropped.
  std::optional<ParseError> pending_error_;
  std::size_t pending_line_ = 0;
};

struct KindInfo {
  std::string_view name;
  // Decides how kind_text prints the error's value: not at all, in single quotes, in double
  // quotes, or as a field whose name is in the member below.
  enum class Value : std::uint8_t { None, Char, Text, Named } value;
  std::string_view field;
};

KindInfo kind_info(ParseErrorKind kind) {
  using V = KindInfo::Value;
  switch (kind) {
    case ParseErrorKind::ExpectedToken: return {"ExpectedToken", V::Char, {}};
    case ParseErrorKind::ExpectedCharRange: return {"ExpectedCharRange", V::Named, "range"};
    case ParseErrorKind::ExpectedMessageField:
      return {"ExpectedMessageField", V::Named, "entry_id"};
    case ParseErrorKind::ExpectedTermField: return {"ExpectedTermField", V::Named, "entry_id"};
    case ParseErrorKind::ForbiddenCallee: return {"ForbiddenCallee", V::None, {}};
    case ParseErrorKind::MissingDefaultVariant: return {"MissingDefaultVariant", V::None, {}};
    case ParseErrorKind::MissingValue: return {"MissingValue", V::None, {}};
    case ParseErrorKind::MultipleDefaultVariants: return {"MultipleDefaultVariants", V::None, {}};
    case ParseErrorKind::MessageReferenceAsSelector:
      return {"MessageReferenceAsSelector", V::None, {}};
    case ParseErrorKind::TermReferenceAsSelector: return {"TermReferenceAsSelector", V::None, {}};
    case ParseErrorKind::MessageAttributeAsSelector:
      return {"MessageAttributeAsSelector", V::None, {}};
    case ParseErrorKind::TermAttributeAsPlaceable:
      return {"TermAttributeAsPlaceable", V::None, {}};
    case ParseErrorKind::UnterminatedStringLiteral:
      return {"UnterminatedStringLiteral", V::None, {}};
    case ParseErrorKind::PositionalArgumentFollowsNamed:
      return {"PositionalArgumentFollowsNamed", V::None, {}};
    case ParseErrorKind::DuplicatedNamedArgument: return {"DuplicatedNamedArgument", V::Text, {}};
    case ParseErrorKind::UnknownEscapeSequence: return {"UnknownEscapeSequence", V::Text, {}};
    case ParseErrorKind::InvalidUnicodeEscapeSequence:
      return {"InvalidUnicodeEscapeSequence", V::Text, {}};
    case ParseErrorKind::UnbalancedClosingBrace: return {"UnbalancedClosingBrace", V::None, {}};
    case ParseErrorKind::ExpectedInlineExpression:
      return {"ExpectedInlineExpression", V::None, {}};
    case ParseErrorKind::ExpectedSimpleExpressionAsSelector:
      return {"ExpectedSimpleExpressionAsSelector", V::None, {}};
    case ParseErrorKind::ExpectedLiteral: return {"ExpectedLiteral", V::None, {}};
    case ParseErrorKind::NestingTooDeep: return {"NestingTooDeep", V::None, {}};
  }
  // Reached only by a value outside the enumerators; the switch has no default case.
  return {"Unknown", V::None, {}};
}

}  // namespace

// Escapes only the given quote, so a double quote stays as it is between single quotes. Bytes from
// 0x80 upwards pass unchanged, which keeps UTF-8 text readable.
void append_escaped(std::string& out, std::string_view text, char quote) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes of 0x80 and above would be negative and pass the c < 0x20 test
    // below without this cast.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == static_cast<unsigned char>(quote) || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == 0) {
      out += "\\0";
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

// Builds the printed form from the table above: "MissingValue", "ExpectedToken('}')", or
// "ExpectedCharRange { range: \"a-zA-Z\" }". The value passes through append_escaped, so an
// expected line end shows as \n and the output stays on one line.
std::string ParseError::kind_text() const {
  const KindInfo info = kind_info(kind);
  std::string out(info.name);
  switch (info.value) {
    case KindInfo::Value::None:
      break;
    case KindInfo::Value::Char:
      out += "('";
      append_escaped(out, value, '\'');
      out += "')";
      break;
    case KindInfo::Value::Text:
      out += "(\"";
      append_escaped(out, value, '"');
      out += "\")";
      break;
    case KindInfo::Value::Named:
      out += " { ";
      out += info.field;
      out += ": \"";
      append_escaped(out, value, '"');
      out += "\" }";
      break;
  }
  return out;
}

ParseResult parse_resource(std::string_view source) { return Parser(source).run(); }

}  // namespace kwm::fluent
