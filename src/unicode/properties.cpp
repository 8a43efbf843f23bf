#include "unicode/properties.hpp"

#include <algorithm>

#include "unicode/properties_tables.hpp"
#include "unicode/utf8.hpp"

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
  const char* const p = text.data() + offset;
  const Utf8Sequence sequence = utf8_sequence_at(p, text.data() + text.size());
  if (!sequence.valid) return {0xFFFD, 1, false};
  const auto byte = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
  if (sequence.length == 1) return {byte(0), 1, true};
  // The lead byte keeps 7 - length bits of the value, each continuation byte six more.
  char32_t value = byte(0) & (0x7Fu >> sequence.length);
  for (std::size_t i = 1; i < sequence.length; ++i) value = (value << 6) | (byte(i) & 0x3Fu);
  return {value, sequence.length, true};
}

}  // namespace kwm::unicode
