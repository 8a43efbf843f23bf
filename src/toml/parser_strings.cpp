// The four string forms:
//   basic-string     = '"' *( character | escape ) '"'          (no line ends)
//   multiline-basic  = '"""' [newline] *( character | newline | escape | "\" blank newline ws ) '"""'
//   literal-string   = "'" *character "'"                        (no line ends, no escapes)
//   multiline-literal = "'''" [newline] *( character | newline ) "'''"
// where a character is a tab, printable ASCII or well-formed UTF-8. Up to two quotes right before
// a multiline string's closing delimiter belong to the text.
#include <string>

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
        if (p_ == end_ || !scan::is_hex(*p_)) fail(p_, hex_construct, "hexadecimal digit", "");
        code = code * 16 + static_cast<std::uint32_t>(scan::digit_value(*p_));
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

std::string Parser::basic_string() {
  constexpr std::string_view construct = "basic string";
  ++p_;  // '"'
  std::string out;
  const char* run = p_;
  while (true) {
    if (p_ == end_) fail(p_, construct, "`\"`", "");
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      out.append(run, p_);
      ++p_;
      return out;
    }
    if (c == '\\') {
      out.append(run, p_);
      escape(out);
      run = p_;
      continue;
    }
    if (c >= 0x80) {
      utf8_or_fail(construct);
      continue;
    }
    if (c == '\n' || c == '\r') fail(p_, construct, "`\"`", "");
    if ((c < 0x20 && c != '\t') || c == 0x7F) fail(p_, construct, "", "");
    ++p_;
  }
}

std::string Parser::multiline_basic_string() {
  constexpr std::string_view construct = "multiline basic string";
  p_ += 3;
  if (p_ != end_ && *p_ == '\n') {
    ++p_;
  } else if (end_ - p_ >= 2 && p_[0] == '\r' && p_[1] == '\n') {
    p_ += 2;
  }
  std::string out;
  const char* run = p_;
  while (true) {
    if (p_ == end_) fail(p_, construct, "`\"\"\"`", "");
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      const char* quotes = p_;
      while (p_ != end_ && *p_ == '"' && p_ - quotes < 5) ++p_;
      const std::ptrdiff_t count = p_ - quotes;
      if (count >= 3) {
        out.append(run, quotes + (count - 3));
        return out;
      }
      continue;
    }
    if (c == '\\') {
      out.append(run, p_);
      const char* after = p_ + 1;
      const char* q = after;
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
    if (c >= 0x80) {
      utf8_or_fail(construct);
      continue;
    }
    if (c == '\r') {
      if (end_ - p_ < 2 || p_[1] != '\n') fail(p_, construct, "newline", "");
      p_ += 2;
      continue;
    }
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) fail(p_, construct, "", "");
    ++p_;
  }
}

std::string Parser::literal_string() {
  constexpr std::string_view construct = "literal string";
  ++p_;  // '\''
  const char* run = p_;
  while (true) {
    if (p_ == end_) fail(p_, construct, "`'`", "");
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '\'') {
      std::string out(run, p_);
      ++p_;
      return out;
    }
    if (c >= 0x80) {
      utf8_or_fail(construct);
      continue;
    }
    if (c == '\n' || c == '\r') fail(p_, construct, "`'`", "");
    if ((c < 0x20 && c != '\t') || c == 0x7F) fail(p_, construct, "", "");
    ++p_;
  }
}

std::string Parser::multiline_literal_string() {
  constexpr std::string_view construct = "multiline literal string";
  p_ += 3;
  if (p_ != end_ && *p_ == '\n') {
    ++p_;
  } else if (end_ - p_ >= 2 && p_[0] == '\r' && p_[1] == '\n') {
    p_ += 2;
  }
  const char* run = p_;
  while (true) {
    if (p_ == end_) fail(p_, construct, "`'''`", "");
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '\'') {
      const char* quotes = p_;
      while (p_ != end_ && *p_ == '\'' && p_ - quotes < 5) ++p_;
      const std::ptrdiff_t count = p_ - quotes;
      if (count >= 3) return std::string(run, quotes + (count - 3));
      continue;
    }
    if (c >= 0x80) {
      utf8_or_fail(construct);
      continue;
    }
    if (c == '\r') {
      if (end_ - p_ < 2 || p_[1] != '\n') fail(p_, construct, "newline", "");
      p_ += 2;
      continue;
    }
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) fail(p_, construct, "", "");
    ++p_;
  }
}

}  // namespace kwm::toml
