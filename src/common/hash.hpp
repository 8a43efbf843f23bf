// Hashing of byte strings for the open-addressing indexes of the project's tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kwm {

// Final mixing of 64 bits (the splitmix64 finalizer): each bit of the input reaches every bit
// of the result.
constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  x ^= x >> 31;
  return x;
}

// A hash of the bytes of text, started from seed, read eight bytes at a time and finished with
// mix64, so that any part of the result (upper or lower half, top bits) spreads well enough for
// linear probing. A table whose key order must not be predictable passes a random seed.
inline std::uint64_t hash_text(std::string_view text, std::uint64_t seed = 0) {
  const char* data = text.data();
  std::size_t left = text.size();
  std::uint64_t state = seed ^ 0x9E3779B97F4A7C15u;
  for (; left >= 8; data += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    state = (state ^ word) * 0xFF51AFD7ED558CCDu;
    state ^= state >> 32;
  }
  if (left > 0) {
    std::uint64_t word = 0;
    if (text.size() >= 8) {
      std::memcpy(&word, data + left - 8, 8);  // the last eight bytes, overlapping the word before
    } else {
      for (std::size_t i = 0; i < left; ++i) {
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
      }
    }
    state = (state ^ word) * 0xC4CEB9FE1A85EC53u;
  }
  return mix64(state ^ text.size());
}

}  // namespace kwm
