/*
 * Checks, repairs and produces UTF-8. The validator and the lossy converter apply the same
 * lead-byte and second-byte limits, but in separate code: the validator has a fast path for ASCII
 * and stops at the first error, while the converter needs to know how long each bad piece is. A
 * change to the limits has to be made in both. The encoder works on single code points and appends
 * to the caller's string.
 */
#include "unicode/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kwm::unicode {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Length of the well-formed sequence at the start of bytes, or, when there is none, the negated
// length of its maximal subpart (at least one byte).
std::ptrdiff_t utf8_sequence_at(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (std::size_t k = 1; k < length; ++k) {
    // The text ended inside a sequence; the k bytes seen so far form one subpart.
    if (k >= bytes.size()) return -static_cast<std::ptrdiff_t>(k);
    const auto byte = static_cast<unsigned char>(bytes[k]);
    // Only the second byte has limits that depend on the lead; later bytes take the full
    // continuation range.
    const unsigned char min = k == 1 ? low : 0x80;
    const unsigned char max = k == 1 ? high : 0xBF;
    if (byte < min || byte > max) return -static_cast<std::ptrdiff_t>(k);
  }
  return static_cast<std::ptrdiff_t>(length);
}

}  // namespace


bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  while (p < end) {
    // Runs of ASCII, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      // memcpy allows a read from an unaligned address. The mask tests the top bit of each byte,
      // so byte order does not matter.
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ULL) != 0) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char lead = *p;
    if (lead < 0x80) {
      // Reached for ASCII in the last seven bytes or ahead of a non-ASCII byte in the same word;
      // after one step the eight-byte loop is tried again.
      ++p;
      continue;
    }
    std::size_t length;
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
      return false;
    }
    // Must come before the reads of p[1] and beyond, which would otherwise pass the end.
    if (static_cast<std::size_t>(end - p) < length) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string text;
  // A starting size only: a single bad byte grows to the three bytes of the replacement character.
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    // Either branch removes at least one byte, so the loop ends.
    const std::ptrdiff_t length = utf8_sequence_at(bytes);
    if (length > 0) {
      text.append(bytes.substr(0, static_cast<std::size_t>(length)));
      bytes.remove_prefix(static_cast<std::size_t>(length));
    } else {
      text.append(kReplacementCharacter);
      bytes.remove_prefix(static_cast<std::size_t>(-length));
    }
  }
  return text;
}

void append_utf8(std::string& out, char32_t code_point) {
  std::uint32_t code = code_point;
  // The substitute is below 0x10000 and so takes the three-byte branch.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // The lead byte takes the top bits and each later byte the next six: 0x20AC becomes E2 82 AC.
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
