// The four string forms:
//   basic-string     = '"' *( character | escape ) '"'          (no line ends)
//   multiline-basic  = '"""' [newline] *( character | newline | escape | "\" blank newline ws ) '"""'
//   literal-string   = "'" *character "'"                        (no line ends, no escapes)
//   multiline-literal = "'''" [newline] *( character | newline ) "'''"
// where a character is a tab, printable ASCII or well-formed UTF-8. Up to two quotes right before
// a multiline string's closing delimiter belong to the text.
#include <string>

#include "common/ascii.hpp"
#include "toml/parser_internal.hpp"
#include "toml/scan.hpp"
#include "toml/toml.hpp"
#include "unicode/utf8.hpp"

namespace kwm::toml {

namespace {

constexpr std::string_view kExpectedEscape = "`b`, `f`, `n`, `r`, `t`, `u`, `U`, `\\`, `\"`";

}  // namespace

void Parser::utf8_or_fail(std::string_view construct) {
  const unicode::Utf8Sequence sequence = unicode::utf8_sequence_at(p_, end_);
  if (!sequence.valid) fail(p_, construct, "", "");
  p_ += sequence.length;
}

void Parser::escape(std::string& out) {
  ++p_;  // backslash
  if (p_ == end_) fail(p_, "escape sequence", kExpectedEscape, "");
  const char c = *p_;
  switch (c) {
    case 'b': out += '\b'; break;
    case 't': out += '\t'; break;
    case 'n': out += '\n'; break;
    case 'f': out += '\f'; break;
    case 'r': out += '\r'; break;
    case '"': out += '"'; break;
    case '\\': out += '\\'; break;
    case 'u':
    case 'U': {
      const int digits = c == 'u' ? 4 : 8;
      const std::string_view hex_construct = c == 'u' ? "unicode 4-digit hex code" : "unicode 8-digit hex code";
      ++p_;
      const char* code_start = p_;
      std::uint32_t code = 0;
      for (int i = 0; i < digits; ++i) {
        if (p_ == end_ || !ascii::is_hex_digit(*p_)) fail(p_, hex_construct, "hexadecimal digit", "");
        code = code * 16 + static_cast<std::uint32_t>(ascii::hex_digit_value(*p_));
        ++p_;
      }
      if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        fail(code_start, hex_construct, "", "value is out of range");
      }
      unicode::append_utf8(out, static_cast<char32_t>(code));
      return;
    }
    default:
      fail(p_, "escape sequence", kExpectedEscape, "");
  }
  ++p_;
}

// One character of a string's text at the cursor, other than a quote or a backslash: a tab,
// printable ASCII, well-formed UTF-8, or, in a multiline string, a line end (LF or CRLF). A line
// end ends a one-line string too early: the message expects its closing quote.
void Parser::string_character(std::string_view construct, bool multiline, std::string_view closing) {
  const auto c = static_cast<unsigned char>(*p_);
  if (c >= 0x80) {
    utf8_or_fail(construct);
    return;
  }
  if (c == '\n' || c == '\r') {
    if (!multiline) fail(p_, construct, closing, "");
    if (c == '\r' && (end_ - p_ < 2 || p_[1] != '\n')) fail(p_, construct, "newline", "");
    p_ += c == '\r' ? 2 : 1;
    return;
  }
  if ((c < 0x20 && c != '\t') || c == 0x7F) fail(p_, construct, "", "");
  ++p_;
}

// Past a multiline string's opening delimiter; a line end right after it is not part of the text.
void Parser::multiline_start() {
  p_ += 3;
  if (p_ != end_ && *p_ == '\n') {
    ++p_;
  } else if (end_ - p_ >= 2 && p_[0] == '\r' && p_[1] == '\n') {
    p_ += 2;
  }
}

// At a quote in a multiline string: takes up to five of them. Three or more close the string, and
// the text ends before the last three; fewer belong to the text, and nullptr is returned.
const char* Parser::multiline_end(char quote) {
  const char* quotes = p_;
  while (p_ != end_ && *p_ == quote && p_ - quotes < 5) ++p_;
  const std::ptrdiff_t count = p_ - quotes;
  return count >= 3 ? quotes + (count - 3) : nullptr;
}

std::string Parser::basic_string() {
  constexpr std::string_view construct = "basic string";
  ++p_;  // '"'
  std::string out;
  const char* run = p_;  // the text since the last escape
  while (true) {
    if (p_ == end_) fail(p_, construct, "`\"`", "");
    if (*p_ == '"') {
      out.append(run, p_);
      ++p_;
      return out;
    }
    if (*p_ == '\\') {
      out.append(run, p_);
      escape(out);
      run = p_;
      continue;
    }
    string_character(construct, false, "`\"`");
  }
}

std::string Parser::multiline_basic_string() {
  constexpr std::string_view construct = "multiline basic string";
  multiline_start();
  std::string out;
  const char* run = p_;  // the text since the last escape
  while (true) {
    if (p_ == end_) fail(p_, construct, "`\"\"\"`", "");
    if (*p_ == '"') {
      if (const char* text_end = multiline_end('"')) {
        out.append(run, text_end);
        return out;
      }
      continue;
    }
    if (*p_ == '\\') {
      out.append(run, p_);
      const char* q = p_ + 1;
      while (q != end_ && (*q == ' ' || *q == '\t')) ++q;
      if (q != end_ && (*q == '\n' || (*q == '\r' && end_ - q >= 2 && q[1] == '\n'))) {
        // A backslash at the end of a line trims the line feed and all blanks that follow.
        p_ = q;
        while (p_ != end_) {
          if (*p_ == ' ' || *p_ == '\t' || *p_ == '\n') {
            ++p_;
          } else if (*p_ == '\r' && end_ - p_ >= 2 && p_[1] == '\n') {
            p_ += 2;
          } else {
            break;
          }
        }
      } else {
        escape(out);
      }
      run = p_;
      continue;
    }
    string_character(construct, true, "");
  }
}

std::string Parser::literal_string() {
  constexpr std::string_view construct = "literal string";
  ++p_;  // '\''
  const char* run = p_;
  while (true) {
    if (p_ == end_) fail(p_, construct, "`'`", "");
    if (*p_ == '\'') {
      std::string out(run, p_);
      ++p_;
      return out;
    }
    string_character(construct, false, "`'`");
  }
}

std::string Parser::multiline_literal_string() {
  constexpr std::string_view construct = "multiline literal string";
  multiline_start();
  const char* run = p_;
  while (true) {
    if (p_ == end_) fail(p_, construct, "`'''`", "");
    if (*p_ == '\'') {
      if (const char* text_end = multiline_end('\'')) return std::string(run, text_end);
      continue;
    }
    string_character(construct, true, "");
  }
}

}  // namespace kwm::toml
