// The reader's error and its positioned report.
#include <algorithm>
#include <string>

#include "common/debug_form.hpp"
#include "toml/toml.hpp"

namespace kwm::toml {

Error::Error(std::string message) : text_(std::move(message)) {}

const std::string& Error::text() const { return text_; }
std::optional<Span> Error::span() const { return span_; }
void Error::set_span(Span span) {
  // Keeps the end from lying before the start; a reversed range becomes an empty one at its start.
  if (span.end < span.start) span.end = span.start;
  span_ = span;
}
const std::vector<std::string>& Error::key_path() const { return key_path_; }
// Keys go in at the front, so code that adds its own key while an error passes outward ends up
// with a path that reads from the outermost key inward.
void Error::push_key_front(std::string key) { key_path_.insert(key_path_.begin(), std::move(key)); }
const std::optional<std::string>& Error::document_text() const { return document_; }
void Error::set_document_text(std::string text) { document_ = std::move(text); }

namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Counts the bytes that begin a UTF-8 character, so a two-byte letter moves the column by one, not
// two.
std::size_t count_characters(std::string_view bytes) {
  return static_cast<std::size_t>(
      std::count_if(bytes.begin(), bytes.end(), [](char byte) { return !is_continuation_byte(byte); }));
}

std::string render_report(std::string_view text, Span span, std::string_view message) {
  const std::size_t size = text.size();
  // A range is an offset into the text; one past its end is the furthest place a report can name.
  const std::size_t start = std::min(span.start, size);
  std::size_t line_index = 0;
  std::size_t column_index = start;
  std::string_view excerpt;
  if (size > 0) {
    // The line is the one holding the byte at start; the end of the text belongs to the line of
    // its last byte, so a final line feed opens no line of its own.
    const std::size_t i = std::min(start, size - 1);
    const std::size_t last_feed = text.substr(0, i).rfind('\n');
    const std::size_t line_begin = last_feed == std::string_view::npos ? 0 : last_feed + 1;
    line_index = static_cast<std::size_t>(
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(line_begin), '\n'));
    // Whole characters before start; at the end of the text that includes the last one.
    column_index = count_characters(text.substr(line_begin, start - line_begin));
    const std::size_t line_end = text.find('\n', line_begin);
    excerpt = text.substr(line_begin,
                          (line_end == std::string_view::npos ? size : line_end) - line_begin);
  }
  const std::size_t line = line_index + 1;
  const std::size_t column = column_index + 1;
  const std::string line_text = std::to_string(line);
  const std::size_t carets =
      std::max<std::size_t>(1, std::min(span.end - std::min(span.end, start), excerpt.size()));
  const std::string gutter(line_text.size() + 1, ' ');

  std::string out;
  out.reserve(64 + 2 * excerpt.size() + column + carets + message.size());
  out += "TOML parse error at line ";
  out += line_text;
  out += ", column ";
  out += std::to_string(column);
  out += '\n';
  out += gutter;
  out += "|\n";
  out += line_text;
  out += " | ";
  out += excerpt;
  out += '\n';
  out += gutter;
  out += '|';
  out.append(column, ' ');
  out.append(carets, '^');
  out += '\n';
  out += message;
  out += '\n';
  return out;
}

}  // namespace

bool Error::message(Sink& sink) const {
  // The positioned report needs both the range and the document text. With either one absent, the
  // message is followed by the key path instead, if there is one.
  if (span_ && document_) return sink.write(render_report(*document_, *span_, text_));
  std::string out = text_;
  out += '\n';
  if (!key_path_.empty()) {
    out += "in `";
    for (std::size_t i = 0; i < key_path_.size(); ++i) {
      if (i > 0) out += '.';
      out += key_path_[i];
    }
    out += "`\n";
  }
  return sink.write(out);
}

DebugNode Error::debug_form() const {
  DebugNode node = debug_struct("TomlError");
  add_debug_field(node, "message", debug_text(text_));
  if (span_) {
    add_debug_field(node, "span",
                    debug_tuple("Some", debug_atom(std::to_string(span_->start) + ".." + std::to_string(span_->end))));
  } else {
    add_debug_field(node, "span", debug_atom("None"));
  }
  DebugNode keys = debug_list();
  for (const std::string& key : key_path_) keys.children.push_back(debug_text(key));
  add_debug_field(node, "keys", std::move(keys));
  return node;
}

}  // namespace kwm::toml
