// toml-decoder: reads a TOML document on standard input and prints it as tagged JSON, every
// scalar as {"type": ..., "value": ...}; a document that does not parse gets the positioned
// report on standard error and exit status 1.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "common/ascii.hpp"
#include "common/error.hpp"
#include "common/io_error.hpp"
#include "common/output.hpp"
#include "toml/toml.hpp"

namespace {

using kwm::toml::Table;
using kwm::toml::Value;
using kwm::toml::ValueKind;

// Bytes from 0x80 up pass through unchanged, so UTF-8 text keeps its multi-byte sequences; only
// the quote, the backslash and control bytes are escaped.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    // A plain char may be signed: without the cast, a byte such as 0xC3 would be negative, pass
    // the `< 0x20` test and index the digit table below its start.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u00";
          out += kwm::ascii::kLowerHexDigits[byte >> 4];
          out += kwm::ascii::kLowerHexDigits[byte & 0x0F];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Every value is written as a JSON string, numbers and booleans too: 42 gives
// {"type":"integer","value":"42"}. The caller must have dealt with tables and arrays, for which
// the switch has no case.
void append_scalar(std::string& out, const Value& value) {
  const char* type = "";
  std::string text;
  switch (value.kind()) {
    case ValueKind::String:
      type = "string";
      text = value.as_string();
      break;
    case ValueKind::Integer:
      type = "integer";
      text = std::to_string(value.as_integer());
      break;
    case ValueKind::Float: {
      type = "float";
      const double number = value.as_float();
      // Tested ahead of to_chars so that the sign of a NaN never shows in the output.
      if (std::isnan(number)) {
        text = "nan";
      } else if (std::isinf(number)) {
        text = number < 0 ? "-inf" : "inf";
      } else {
        char buffer[64];
        // With no precision given, to_chars writes the shortest text that reads back as the same
        // double. It adds no terminating zero, so result.ptr marks the end.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
        text.assign(buffer, result.ptr);
      }
      break;
    }
    case ValueKind::Boolean:
      type = "bool";
      text = value.as_boolean() ? "true" : "false";
      break;
    case ValueKind::OffsetDateTime:
      type = "datetime";
      text = kwm::toml::datetime_text(value.as_datetime());
      break;
    case ValueKind::LocalDateTime:
      type = "datetime-local";
      text = kwm::toml::datetime_text(value.as_datetime());
      break;
    case ValueKind::LocalDate:
      type = "date-local";
      text = kwm::toml::datetime_text(value.as_datetime());
      break;
    case ValueKind::LocalTime:
      type = "time-local";
      text = kwm::toml::datetime_text(value.as_datetime());
      break;
    default:
      break;
  }
  out += "{\"type\":\"";
  out += type;
  out += "\",\"value\":";
  append_json_string(out, text);
  out += '}';
}

// Walks the tree with an explicit stack: dotted keys can nest tables thousands deep.
std::string document_json(const Table& root) {
  // Exactly one of table and array is set. next is the index of the child to write next, which
  // lets a container resume where it stopped once a nested one is finished.
  struct Frame {
    const Table* table;
    const std::vector<Value>* array;
    std::size_t next;
  };
  std::string out = "{";
  std::vector<Frame> stack{{&root, nullptr, 0}};
  while (!stack.empty()) {
    // This reference dies when push_back reallocates the stack, so next is advanced before a push
    // and frame is not touched after it.
    Frame& frame = stack.back();
    const Value* value = nullptr;
    if (frame.table != nullptr) {
      const auto& entries = frame.table->entries();
      // For `a = [1]` the array's frame ends first and writes "]", then the root's frame is on top
      // again, finds no further entry and writes "}".
      if (frame.next == entries.size()) {
        out += '}';
        stack.pop_back();
        continue;
      }
      if (frame.next > 0) out += ',';
      const auto& entry = entries[frame.next++];
      append_json_string(out, entry.key);
      out += ':';
      value = &entry.value;
    } else {
      if (frame.next == frame.array->size()) {
        out += ']';
        stack.pop_back();
        continue;
      }
      if (frame.next > 0) out += ',';
      value = &(*frame.array)[frame.next++];
    }
    if (value->is_table()) {
      // Only the opening bracket is written here; the next round finds the new frame on top and
      // writes its contents.
      out += '{';
      stack.push_back({&value->as_table(), nullptr, 0});
    } else if (value->is_array()) {
      out += '[';
      stack.push_back({nullptr, &value->as_array(), 0});
    } else {
      append_scalar(out, *value);
    }
  }
  out += '\n';
  return out;
}

}  // namespace

int main() {
  std::string text;
  char buffer[65536];
  while (true) {
    // A read may deliver less than the buffer holds, so pieces are appended until a count of 0
    // marks the end of input. A read interrupted by a signal is simply repeated.
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      kwm::print_stderr("toml-decoder: cannot read standard input: " + kwm::os_error_text(errno) + "\n");
      return 1;
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
  auto parsed = kwm::toml::parse(std::move(text));
  if (!parsed) {
    kwm::print_stderr(kwm::message_text(parsed.error()));
    return 1;
  }
  kwm::print_stdout(document_json(parsed->root));
  return 0;
}
