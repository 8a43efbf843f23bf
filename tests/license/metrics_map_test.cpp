/*
 * Checks MetricsMap against small tables of steps, against names it does not hold, and at a size
 * of 50000 entries. The parameterized test replays emplace and insert_or_assign calls, compares
 * the flag each returns, then reads the map back through size, iteration and lookup. Iteration
 * order is left open: contents copies the entries out and sorts them before any whole-map
 * comparison. Other tests hold the bulk insert_or_assign_each to the result of single calls and
 * check copying and taking the entries out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "license/model.hpp"

namespace kwm::license {
namespace {

using Entries = std::vector<std::pair<std::string, std::uint32_t>>;

// Takes its argument by value, so the caller's list stays as it was; pairs order by name first,
// then by value.
Entries sorted(Entries entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

Entries contents(const MetricsMap& map) {
  Entries entries;
  for (const auto& [name, value] : map) entries.emplace_back(name, value);
  return sorted(std::move(entries));
}

enum class Op { emplace, assign };

struct Step {
  Op op;
  std::string name;
  std::uint32_t value;
  bool added;  // what the call gives back
};

struct MapCase {
  const char* name;
  std::vector<Step> steps;
  Entries expected;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class MetricsMapSteps : public testing::TestWithParam<MapCase> {};

TEST_P(MetricsMapSteps, GivesBackWhetherAddedAndHoldsTheExpectedEntries) {
  const MapCase& c = GetParam();
  MetricsMap map;
  for (const Step& step : c.steps) {
    const bool added = step.op == Op::emplace ? map.emplace(step.name, step.value)
                                              : map.insert_or_assign(step.name, step.value);
    EXPECT_EQ(added, step.added) << (step.op == Op::emplace ? "emplace " : "assign ") << step.name;
  }
  EXPECT_EQ(map.size(), c.expected.size());
  EXPECT_EQ(map.empty(), c.expected.empty());
  EXPECT_EQ(contents(map), sorted(c.expected));
  // Iteration and lookup are checked apart: an entry could be listed by the map yet not be found
  // by its name.
  for (const auto& [name, value] : c.expected) {
    ASSERT_TRUE(map.contains(name)) << name;
    EXPECT_EQ(map.at(name), value) << name;
    EXPECT_EQ(map.find(name)->first, name);
  }
}

// The explicit length keeps the bytes after the zero; built from the bare literal, both strings
// would stop there and equal "a".
const std::string kNulInside("a\0b", 3);
const std::string kNulOther("a\0c", 3);

// Traced through the overwriting case: the first assign adds cpu with 4 and gives true, the second
// sets 8 and gives false, and the emplace of 9 gives false without touching the 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetricsMapSteps,
    testing::Values(
        MapCase{"nothing", {}, {}},
        MapCase{"distinct names",
                {{Op::emplace, "cpu", 4, true}, {Op::emplace, "ram", 16, true}},
                {{"cpu", 4}, {"ram", 16}}},
        MapCase{"second emplace keeps the first value",
                {{Op::emplace, "cpu", 4, true}, {Op::emplace, "cpu", 8, false}},
                {{"cpu", 4}}},
        MapCase{"insert_or_assign overwrites",
                {{Op::assign, "cpu", 4, true}, {Op::assign, "cpu", 8, false},
                 {Op::emplace, "cpu", 9, false}},
                {{"cpu", 8}}},
        MapCase{"names differing only in case are distinct",
                {{Op::emplace, "cpu", 1, true}, {Op::emplace, "Cpu", 2, true},
                 {Op::emplace, "CPU", 3, true}, {Op::assign, "CPU", 4, false}},
                {{"cpu", 1}, {"Cpu", 2}, {"CPU", 4}}},
        MapCase{"the empty name",
                {{Op::emplace, "", 5, true}, {Op::emplace, "", 6, false}, {Op::emplace, "a", 7, true}},
                {{"", 5}, {"a", 7}}},
        MapCase{"prefixes are distinct",
                {{Op::emplace, "a", 1, true}, {Op::emplace, "ab", 2, true},
                 {Op::emplace, "abcdefgh", 3, true}, {Op::emplace, "abcdefghi", 4, true}},
                {{"a", 1}, {"ab", 2}, {"abcdefgh", 3}, {"abcdefghi", 4}}},
        MapCase{"bytes after a zero byte count",
                {{Op::emplace, kNulInside, 1, true}, {Op::emplace, kNulOther, 2, true},
                 {Op::emplace, "a", 3, true}, {Op::emplace, kNulInside, 9, false}},
                {{kNulInside, 1}, {kNulOther, 2}, {"a", 3}}}));

TEST(MetricsMap, AbsentNamesOnEmptyAndFilledMaps) {
  MetricsMap map;
  EXPECT_EQ(map.find("cpu"), map.end());
  EXPECT_FALSE(map.contains(""));
  EXPECT_THROW((void)map.at("cpu"), std::out_of_range);
  map.emplace("cpu", 4);
  for (const char* absent : {"", "Cpu", "cp", "cpu ", "ram"}) {
    EXPECT_EQ(map.find(absent), map.end()) << absent;
    EXPECT_THROW((void)map.at(absent), std::out_of_range) << absent;
  }
}

// Different indexes give different names, since the factor is fixed and nothing overflows at the
// counts used: 3 gives resource_23757.
std::string numbered_name(std::size_t i) { return "resource_" + std::to_string(i * 7919); }

enum class Filling { one_by_one, reserved, in_one_go };

// Many names, added one by one, after making room, and in one go, so that the index grows
// many times over.
TEST(MetricsMap, FindsEveryNameThroughManyGrowths) {
  constexpr std::size_t kCount = 50000;
  for (const Filling filling : {Filling::one_by_one, Filling::reserved, Filling::in_one_go}) {
    SCOPED_TRACE(static_cast<int>(filling));
    MetricsMap map;
    if (filling == Filling::in_one_go) {
      map.insert_or_assign_each(kCount, numbered_name,
                                [](std::size_t i) { return static_cast<std::uint32_t>(i); });
    } else {
      if (filling == Filling::reserved) map.reserve(kCount);
      for (std::size_t i = 0; i < kCount; ++i) {
        ASSERT_TRUE(map.emplace(numbered_name(i), static_cast<std::uint32_t>(i)));
      }
    }
    ASSERT_EQ(map.size(), kCount);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
      const std::string name = numbered_name(i);
      // The emplace of a held name must give false and leave the value, so at still returns i; a
      // map that overwrote would show 0. Faults are counted, which keeps a broken index from
      // printing thousands of messages.
      if (map.emplace(name, 0) || map.at(name) != i) ++mismatches;
      if (map.contains(name + "x")) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(map.size(), kCount);

    // A copy answers on its own.
    MetricsMap copy = map;
    copy.insert_or_assign(numbered_name(3), 77);
    EXPECT_EQ(copy.at(numbered_name(3)), 77u);
    EXPECT_EQ(map.at(numbered_name(3)), 3u);
  }
}

// Adding in one go gives what adding one at a time gives: repeated names take the last value,
// names already there are overwritten. The counts straddle how far ahead names are hashed.
TEST(MetricsMap, InOneGoMatchesOneAtATime) {
  // With all 16 names and no prefill, cpu is written at indexes 0, 4 and 13 and ends as 14, since
  // value_of gives i + 1. The largest count may not exceed the pool's size.
  const std::vector<std::string> pool = {"cpu", "Cpu", "", "ram", "cpu", "seats", "", "a",
                                         "ab",  "ram", "b", "c",  "d",   "cpu",   "e", "f"};
  for (const std::size_t count : {0u, 1u, 7u, 8u, 9u, 16u}) {
    for (const bool prefilled : {false, true}) {
      SCOPED_TRACE(testing::Message() << count << (prefilled ? " prefilled" : ""));
      MetricsMap one_at_a_time;
      MetricsMap in_one_go;
      if (prefilled) {
        for (MetricsMap* map : {&one_at_a_time, &in_one_go}) {
          // ram is in the pool and gets overwritten for counts of 7 and up, but keeps 1000 for 0
          // and 1; zone is not, so its 2000 must survive throughout.
          map->emplace("ram", 1000);
          map->emplace("zone", 2000);
        }
      }
      const auto value_of = [](std::size_t i) { return static_cast<std::uint32_t>(i + 1); };
      for (std::size_t i = 0; i < count; ++i) one_at_a_time.insert_or_assign(pool[i], value_of(i));
      // The stated return type hands out a view into pool; with a deduced type each call would
      // return a copy of the string.
      in_one_go.insert_or_assign_each(
          count, [&](std::size_t i) -> std::string_view { return pool[i]; }, value_of);
      EXPECT_EQ(contents(in_one_go), contents(one_at_a_time));
      for (const auto& [name, value] : one_at_a_time) EXPECT_EQ(in_one_go.at(name), value) << name;
    }
  }
}

TEST(MetricsMap, TakenEntriesLeaveAnEmptyUsableMap) {
  MetricsMap map;
  map.emplace("ram", 16);
  map.emplace("cpu", 4);
  map.insert_or_assign("ram", 32);
  const Entries taken = std::move(map).take_entries();
  EXPECT_EQ(sorted(taken), (Entries{{"cpu", 4}, {"ram", 32}}));
  EXPECT_TRUE(map.empty());  // NOLINT(bugprone-use-after-move): taking leaves it empty
  EXPECT_FALSE(map.contains("cpu"));
  // Gives true only if the lookup forgot cpu along with the entries; the value then read must be
  // the new 5, not the old 4.
  EXPECT_TRUE(map.emplace("cpu", 5));
  EXPECT_EQ(map.at("cpu"), 5u);
  EXPECT_EQ(map.size(), 1u);
}

}  // namespace
}  // namespace kwm::license
