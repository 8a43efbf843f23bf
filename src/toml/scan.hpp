// Character classes and byte scanning for the TOML parser (internal to the reader).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kwm::toml::scan {

enum CharClass : std::uint8_t {
  kBare = 1,  // may stand in a bare key: A-Z a-z 0-9 _ -
  kNumberTail = 8,  // a character that would continue a number or a date if it stood right after one
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] |= kBare | kNumberTail;
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] |= kBare | kNumberTail;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] |= kBare | kNumberTail;
  classes['_'] |= kBare | kNumberTail;
  classes['-'] |= kBare | kNumberTail;
  classes['+'] |= kNumberTail;
  classes['.'] |= kNumberTail;
  classes[':'] |= kNumberTail;
  return classes;
}
inline constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

inline bool has_class(char c, CharClass wanted) { return (kClasses[static_cast<unsigned char>(c)] & wanted) != 0; }
inline bool is_bare(char c) { return has_class(c, kBare); }

// Length of the run of bare-key characters starting at p.
inline std::size_t bare_key_length(const char* p, const char* end) {
  const char* q = p;
  while (q != end && is_bare(*q)) ++q;
  return static_cast<std::size_t>(q - p);
}

// Occurrences of one byte value in [from, to), sixteen bytes at a time.
inline std::size_t count_byte(const char* from, const char* to, char wanted) {
  std::size_t count = 0;
#if defined(__SSE2__)
  const __m128i wanted_bytes = _mm_set1_epi8(wanted);
  while (to - from >= 16 * 255) {
    // up to 255 rounds of per-byte match counts, then summed across the lanes
    __m128i counts = _mm_setzero_si128();
    for (int round = 0; round < 255; ++round, from += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, wanted_bytes));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  return count + static_cast<std::size_t>(std::count(from, to, wanted));
}

}  // namespace kwm::toml::scan
