// Character properties from the Unicode Character Database, and UTF-8 decoding.
#pragma once

#include <cstddef>
#include <string_view>

namespace kwm::unicode {

// Grapheme_Extend=Yes: combining marks and the other characters that extend the one before.
bool is_grapheme_extend(char32_t c);

// False for characters that do not print: General_Category Cc, Cf, Zl, Zp, Zs other than
// U+0020, Cs, Co and Cn (unassigned); true for every other code point.
bool is_printable(char32_t c);

// One character decoded from UTF-8: its code point and its length in bytes. An ill-formed
// sequence gives U+FFFD with length 1 and valid false.
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Decodes the character that starts at text[offset]; offset must be below text.size().
Decoded decode_utf8(std::string_view text, std::size_t offset);

}  // namespace kwm::unicode
