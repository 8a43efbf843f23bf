/*
 * Answers character property questions by binary search in sorted range tables, and decodes UTF-8
 * one character at a time. Both property tests share one lookup; a hit means true for one and
 * false for the other. The decoder uses no table and keeps no state, so a caller can walk a text
 * by adding each returned length to its offset.
 */
#include "unicode/properties.hpp"

#include <algorithm>

#include "unicode/properties_tables.hpp"

namespace kwm::unicode {

namespace {

bool in_ranges(const tables::CodePointRange* ranges, std::size_t size, char32_t c) {
  const tables::CodePointRange* end = ranges + size;
  // The first range whose last code point is not below c.
  const tables::CodePointRange* found = std::lower_bound(
      ranges, end, c, [](const tables::CodePointRange& range, char32_t x) { return range.last < x; });
  // With ranges 10-20 and 30-40, the value 25 lands on 30-40 and fails the check on first; 50
  // lands on end, as does any value when the table is empty.
  return found != end && found->first <= c;
}

}  // namespace

bool is_grapheme_extend(char32_t c) {
  return in_ranges(tables::grapheme_extend, tables::grapheme_extend_size, c);
}

bool is_printable(char32_t c) {
  // A value absent from the table counts as printable, so numbers beyond the last code point must
  // be refused before the lookup.
  if (c > 0x10FFFF) return false;
  return !in_ranges(tables::non_printing, tables::non_printing_size, c);
}

Decoded decode_utf8(std::string_view text, std::size_t offset) {
  constexpr Decoded kInvalid{0xFFFD, 1, false};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t extra = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return kInvalid;
  }
  // Since offset is below the size, the subtraction cannot wrap. Two bytes left with extra 2 is a
  // cut-off sequence, and stopping here keeps the reads below in bounds.
  if (text.size() - offset <= extra) return kInvalid;
  if (byte(1) < low || byte(1) > high) return kInvalid;
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return kInvalid;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  return {value, extra + 1, true};
}

}  // namespace kwm::unicode
