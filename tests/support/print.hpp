// One-line texts for the PrintTo functions of parameterized tests, so test names and listings
// show readable, stable values rather than raw object bytes.
#pragma once

#include <string>
#include <string_view>

namespace kwm::test_support {

// The text in double quotes, printable ASCII on one line: a backslash before a quote or a
// backslash, "\n" for a newline and "\xHH" for any other byte outside 0x20 to 0x7E.
inline std::string quoted(std::string_view text) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : text) {
    const unsigned byte = static_cast<unsigned char>(c);
    if (byte >= 0x20U && byte <= 0x7EU) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += "\\x";
      out += kHexDigits[byte >> 4U];
      out += kHexDigits[byte & 0x0FU];
    }
  }
  out += '"';
  return out;
}

}  // namespace kwm::test_support
