// Well-formedness of UTF-8 byte sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kwm::unicode {

// What starts at a byte of a UTF-8 text: a well-formed sequence of `length` bytes, or, when
// `valid` is false, an ill-formed one whose maximal subpart is `length` bytes (at least one):
// the longest start of a well-formed sequence, or the single offending byte.
struct Utf8Sequence {
  std::size_t length;
  bool valid;
};

// The one check of UTF-8 sequences, for the byte at p (p before end): no overlong forms, no
// surrogates, nothing above U+10FFFF. Inline for the readers that call it for each non-ASCII
// character; they keep their own runs of ASCII.
inline Utf8Sequence utf8_sequence_at(const char* p, const char* end) {
  const auto lead = static_cast<unsigned char>(*p);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {1, false};
  }
  const auto available = static_cast<std::size_t>(end - p);
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= available) return {k, false};
    const auto byte = static_cast<unsigned char>(p[k]);
    if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return {k, false};
  }
  return {length, true};
}

// True when bytes is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The text with every ill-formed sequence replaced by U+FFFD, one per maximal subpart.
std::string to_utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a code point; a surrogate or a value above U+10FFFF becomes U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace kwm::unicode
