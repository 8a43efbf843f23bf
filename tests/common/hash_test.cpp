#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "common/hash.hpp"

namespace {

// Texts of zero bytes of every length up to a few words, each also with one byte changed at
// every position: all hashes differ, in either half alone too (the indexes probe with one half).
// Zero bytes are what padding the last word adds, so a length left out of the hash shows here.
TEST(HashText, EveryByteAndTheLengthTell) {
  std::set<std::uint64_t> hashes;
  std::set<std::uint32_t> upper;
  std::set<std::uint32_t> lower;
  std::size_t texts = 0;
  const auto add = [&](const std::string& text) {
    const std::uint64_t hash = kwm::hash_text(text);
    hashes.insert(hash);
    upper.insert(static_cast<std::uint32_t>(hash >> 32));
    lower.insert(static_cast<std::uint32_t>(hash));
    ++texts;
  };
  for (std::size_t length = 0; length <= 33; ++length) {
    std::string text(length, '\0');
    add(text);
    for (std::size_t i = 0; i < length; ++i) {
      text[i] = '\x01';
      add(text);
      text[i] = '\0';
    }
  }
  EXPECT_EQ(hashes.size(), texts);
  EXPECT_EQ(upper.size(), texts);
  EXPECT_EQ(lower.size(), texts);
}

TEST(HashText, TheSeedChangesTheHash) {
  for (const std::string text : {"", "a", "lid", "metric_name_000017", "resource_capacity_000123"}) {
    EXPECT_EQ(kwm::hash_text(text, 7), kwm::hash_text(text, 7)) << text;
    EXPECT_NE(kwm::hash_text(text, 7), kwm::hash_text(text, 8)) << text;
    EXPECT_NE(kwm::hash_text(text, 7), kwm::hash_text(text)) << text;
  }
}

}  // namespace
