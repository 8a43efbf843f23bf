// Fuzzes the reader: parse, then either render the error (positioned report and short form) or
// walk the whole tree, checking every range and rendering every datetime and a report per value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toml/toml.hpp"

namespace {

// The trap kills the process, which libFuzzer records as a crash for this input. Unlike assert, it
// also works in builds with NDEBUG.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

// An absent span passes. So does an empty one at the very end of the text, where start, end and
// size are equal.
void check_span(const std::optional<kwm::toml::Span>& span, std::size_t size) {
  if (span) check(span->start <= span->end && span->end <= size);
}

// Builds an error by hand around a value's span, or around none, and requires the report to end in
// a newline.
void render_at(const kwm::toml::Document& document, const std::optional<kwm::toml::Span>& span) {
  kwm::toml::Error error("invalid type: map, expected a string");
  if (span) error.set_span(*span);
  error.push_key_front("key");
  error.set_document_text(document.text);
  const std::string report = kwm::message_text(error);
  check(!report.empty() && report.back() == '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto parsed = kwm::toml::parse(text);
  if (!parsed) {
    const kwm::toml::Error& error = parsed.error();
    // A parse failure must carry both its position and the text, since the report checked below
    // names a line.
    check(error.span().has_value() && error.document_text().has_value());
    check_span(error.span(), size);
    const std::string report = kwm::message_text(error);
    check(report.rfind("TOML parse error at line ", 0) == 0);
    // The message alone, without span or document, must still render to something.
    kwm::toml::Error bare(error.text());
    check(!kwm::message_text(bare).empty());
    return 0;
  }
  const kwm::toml::Document& document = *parsed;
  check(document.root_span.start == 0 && document.root_span.end <= size);
  // An explicit stack instead of recursion, so deeply nested input costs this walk heap and not
  // call stack. The pointers stay valid because the document is not changed meanwhile.
  std::vector<const kwm::toml::Value*> pending;
  std::size_t rendered = 0;
  for (const auto& entry : document.root.entries()) {
    check_span(entry.key_span, size);
    pending.push_back(&entry.value);
  }
  while (!pending.empty()) {
    const kwm::toml::Value* value = pending.back();
    pending.pop_back();
    check_span(value->span(), size);
    // Only the first 64 values visited get a report, which bounds the cost per input; the span
    // check above still covers every value.
    if (rendered < 64) {
      render_at(document, value->span());
      ++rendered;
    }
    if (value->is_table()) {
      for (const auto& entry : value->as_table().entries()) {
        check_span(entry.key_span, size);
        // Lookup by key must agree with iteration: a key that is listed has to be found.
        check(value->as_table().find(entry.key) != nullptr);
        pending.push_back(&entry.value);
      }
    } else if (value->is_array()) {
      for (const auto& element : value->as_array()) pending.push_back(&element);
    } else if (value->is_datetime()) {
      check(!kwm::toml::datetime_text(value->as_datetime()).empty());
    }
  }
  return 0;
}
