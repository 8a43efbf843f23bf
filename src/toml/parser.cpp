// The TOML 1.0 parser: the document, line by line.
//   document   = [BOM] *( blank (header | keyval | nothing) blank [comment] line-end )
//   line-end   = LF | CRLF | end of text
//   comment    = "#" *( tab | printable ASCII | well-formed UTF-8 )
#include <cstring>
#include <limits>
#include <string>

#include "toml/parser_internal.hpp"
#include "toml/scan.hpp"
#include "toml/toml.hpp"
#include "unicode/utf8.hpp"

namespace kwm::toml {

namespace {

constexpr std::string_view kExpectedLineEnd = "newline, `#`";

}  // namespace

Parser::Parser(std::string_view text)
    : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), part_buffers_(kMaxNesting + 1) {}

void Parser::fail(const char* at, std::string_view construct, std::string_view expected,
                  std::string_view cause) {
  // A repeated key among the deferred entries stands earlier in the text than this failure.
  check_deferred();
  std::string message;
  if (!construct.empty()) {
    message += "invalid ";
    message += construct;
  }
  if (!expected.empty()) {
    if (!message.empty()) message += '\n';
    message += "expected ";
    message += expected;
  }
  if (!cause.empty()) {
    if (!message.empty()) message += '\n';
    message += cause;
  }
  failure_offset_ = static_cast<std::size_t>(at - begin_);
  failure_message_ = std::move(message);
  throw Abort{};
}

bool Parser::run(Table& root, Span& root_span) {
  try {
    if (end_ - begin_ >= static_cast<std::ptrdiff_t>(std::numeric_limits<std::uint32_t>::max())) {
      failure_offset_ = 0;
      failure_message_ = "document is larger than 4 GiB";
      return false;
    }
    document(root);
    check_deferred();
  } catch (const Abort&) {
    return false;
  }
  // Tables sized from a look-ahead give back what the look-ahead overestimated.
  for (Table* table : presized_) {
    std::vector<Entry>& entries = table->entries_;
    if (entries.capacity() > entries.size() + entries.size() / 8 + 64) entries.shrink_to_fit();
  }
  root_span = Span{0, root_end_};
  return true;
}

void Parser::document(Table& root) {
  if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
  section_ = &root;
  in_root_ = true;
  while (true) {
    skip_blank();
    if (p_ == end_) return;
    const char c = *p_;
    if (c == '\n') {
      ++p_;
      continue;
    }
    if (c == '[') {
      header(root);
    } else if (scan::is_bare(c) && section_->entries_.size() > Table::kIndexThreshold && plain_integer_line()) {
      continue;  // the line end is read too
    } else if (c != '\r' && c != '#') {
      keyval(*section_, section_scope(), 0);
    }
    line_end();
  }
}

// The scope of the current section's key/value lines: the header's keys, none in the root.
Parser::Scope Parser::section_scope() const {
  return Scope{nullptr, section_parts_.data(), in_root_ ? 0 : section_parts_.size(), false};
}

void Parser::comment() {
  ++p_;  // '#'
  while (p_ != end_) {
    const char c = *p_;
    if (c == '\n') return;
    if (c == '\r') {
      if (end_ - p_ >= 2 && p_[1] == '\n') return;
      fail(p_, "", "newline", "");
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      const unicode::Utf8Sequence sequence = unicode::utf8_sequence_at(p_, end_);
      if (!sequence.valid) fail(p_, "", "newline", "");
      p_ += sequence.length;
      continue;
    }
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) fail(p_, "", "newline", "");
    ++p_;
  }
}

// Everything that may follow a complete header or key/value pair: blanks, a comment, then a line
// end or the end of the text. A second value or key on the same line fails here.
void Parser::line_end() {
  skip_blank();
  if (p_ != end_ && *p_ == '#') comment();
  if (p_ == end_) return;
  if (*p_ == '\n') {
    ++p_;
    return;
  }
  if (*p_ == '\r') {
    if (end_ - p_ >= 2 && p_[1] == '\n') {
      p_ += 2;
      return;
    }
    fail(p_, "", "newline", "");
  }
  fail(p_, "", kExpectedLineEnd, "");
}

// Blanks, line ends and comments, as they may stand between the elements of an array.
void Parser::skip_blank_lines_and_comments() {
  while (p_ != end_) {
    const char c = *p_;
    if (c == ' ' || c == '\t' || c == '\n') {
      ++p_;
    } else if (c == '\r') {
      if (end_ - p_ < 2 || p_[1] != '\n') fail(p_, "", "newline", "");
      p_ += 2;
    } else if (c == '#') {
      comment();
    } else {
      return;
    }
  }
}

Result<Document, Error> parse(std::string text) {
  Document document;
  // The parser works on a view of text, so text may be moved only after run() has returned. Keys
  // and strings in the tables are copies and do not depend on it.
  Parser parser(text);
  if (!parser.run(document.root, document.root_span)) {
    Error error(std::move(parser.failure_message()));
    const std::size_t at = parser.failure_offset();
    // A failure at the end of the text has no character to mark and gets an empty span there;
    // others cover one byte. The size is read here, before text is moved into the error.
    error.set_span(at < text.size() ? Span{at, at + 1} : Span{text.size(), text.size()});
    error.set_document_text(std::move(text));
    return kwm::fail(std::move(error));
  }
  document.text = std::move(text);
  return document;
}

}  // namespace kwm::toml
