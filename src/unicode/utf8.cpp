/*
 * Checks, repairs and writes UTF-8. Checking and repairing both walk the bytes with
 * utf8_sequence_at, which judges one sequence at a time and reports how far to advance; encoding
 * works on its own. No state is kept between calls.
 */
#include "unicode/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kwm::unicode {

namespace {

// U+FFFD in UTF-8, the same bytes append_utf8 writes for it.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p != end) {
    // Runs of ASCII, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      // The mask picks the top bit of each byte, which is clear in ASCII.
      if ((word & 0x8080808080808080ULL) != 0) break;
      p += 8;
    }
    if (p == end) break;
    const Utf8Sequence sequence = utf8_sequence_at(p, end);
    if (!sequence.valid) return false;
    p += sequence.length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string text;
  // Only a first estimate: a single bad byte grows to three.
  text.reserve(bytes.size());
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p != end) {
    const Utf8Sequence sequence = utf8_sequence_at(p, end);
    if (sequence.valid) {
      text.append(p, sequence.length);
    } else {
      text.append(kReplacementCharacter);
    }
    // The length is at least one even for an ill-formed sequence, so the loop always advances.
    p += sequence.length;
  }
  return text;
}

void append_utf8(std::string& out, char32_t code_point) {
  std::uint32_t code = code_point;
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // U+20AC gives E2 82 AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace kwm::unicode
