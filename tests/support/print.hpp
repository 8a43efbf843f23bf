// One-line texts for the PrintTo functions of parameterized tests, so test names and listings
// show readable, stable values rather than raw object bytes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kwm::test_support {

// The text in double quotes, with quotes, backslashes, control bytes and bytes above 0x7E
// escaped, so the result is printable ASCII on one line.
inline std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte > 0x7E) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace kwm::test_support
