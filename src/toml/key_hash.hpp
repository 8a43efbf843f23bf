// Hashing of key texts for the tables' lookup index.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kwm::toml::detail {

inline std::uint64_t mix64(std::uint64_t value) {
  value ^= value >> 31;
  value *= 0x7fb5d329728ea185ULL;
  value ^= value >> 27;
  value *= 0x81dadef4bc2dd44dULL;
  value ^= value >> 33;
  return value;
}

// Eight bytes at a time; good enough spread for an open-addressing table with linear probing.
inline std::uint64_t hash_key(std::string_view key) {
  const char* data = key.data();
  std::size_t size = key.size();
  std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ static_cast<std::uint64_t>(size);
  while (size >= 8) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
    hash ^= hash >> 29;
    data += 8;
    size -= 8;
  }
  if (size > 0) {
    std::uint64_t word = 0;
    if (key.size() >= 8) {
      std::memcpy(&word, data + size - 8, 8);  // the last eight bytes, overlapping the previous word
    } else {
      for (std::size_t i = 0; i < size; ++i) word |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    }
    hash = (hash ^ word) * 0xc4ceb9fe1a85ec53ULL;
  }
  return mix64(hash);
}

}  // namespace kwm::toml::detail
