#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "license/model.hpp"
#include "metric_entries.hpp"

namespace kwm::license {
namespace {

using test::add_entries;
using test::entries_of;
using test::MetricEntries;
using test::metrics_of;

// What adding entries to a map holding `held` must give: each name where it first came, with
// the last value it was given.
MetricEntries expected_after(MetricEntries held, const MetricEntries& added) {
  for (const MetricsMap::Entry& entry : added) {
    const auto found = std::find_if(held.begin(), held.end(),
                                    [&](const MetricsMap::Entry& e) { return e.first == entry.first; });
    if (found == held.end()) {
      held.push_back(entry);
    } else {
      found->second = entry.second;
    }
  }
  return held;
}

struct BatchCase {
  const char* name;
  std::vector<MetricEntries> batches;  // each added in one go, one after another
  MetricEntries expected;              // in the order the names were first added
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class MetricsMapBatches : public testing::TestWithParam<BatchCase> {};

TEST_P(MetricsMapBatches, HoldEachNameOnceWithItsLastValue) {
  const BatchCase& c = GetParam();
  MetricsMap map;
  for (const MetricEntries& batch : c.batches) add_entries(map, batch);
  EXPECT_EQ(map.size(), c.expected.size());
  EXPECT_EQ(entries_of(map), c.expected);
}

// The explicit length keeps the bytes after the zero; built from the bare literal, both strings
// would stop there and equal "a".
const std::string kNulInside("a\0b", 3);
const std::string kNulOther("a\0c", 3);

INSTANTIATE_TEST_SUITE_P(
    Cases, MetricsMapBatches,
    testing::Values(
        BatchCase{"nothing", {}, {}},
        BatchCase{"an empty batch", {{}}, {}},
        BatchCase{"distinct names", {{{"cpu", 4}, {"ram", 16}}}, {{"cpu", 4}, {"ram", 16}}},
        BatchCase{"a repeated name keeps its place and takes the last value",
                  {{{"cpu", 4}, {"ram", 16}, {"cpu", 8}}},
                  {{"cpu", 8}, {"ram", 16}}},
        BatchCase{"a later batch overwrites", {{{"cpu", 4}}, {{"ram", 1}, {"cpu", 9}}},
                  {{"cpu", 9}, {"ram", 1}}},
        BatchCase{"names differing only in case are distinct",
                  {{{"cpu", 1}, {"Cpu", 2}, {"CPU", 3}, {"CPU", 4}}},
                  {{"cpu", 1}, {"Cpu", 2}, {"CPU", 4}}},
        BatchCase{"the empty name", {{{"", 5}, {"a", 7}, {"", 6}}}, {{"", 6}, {"a", 7}}},
        BatchCase{"prefixes across eight-byte words are distinct",
                  {{{"a", 1}, {"ab", 2}, {"abcdefgh", 3}, {"abcdefghi", 4},
                    {"abcdefghijklmnop", 5}, {"abcdefghijklmnopq", 6}}},
                  {{"a", 1}, {"ab", 2}, {"abcdefgh", 3}, {"abcdefghi", 4},
                   {"abcdefghijklmnop", 5}, {"abcdefghijklmnopq", 6}}},
        BatchCase{"bytes after a zero byte count",
                  {{{kNulInside, 1}, {kNulOther, 2}, {"a", 3}, {kNulInside, 9}}},
                  {{kNulInside, 9}, {kNulOther, 2}, {"a", 3}}},
        // Names are hashed eight entries ahead of their turn.
        BatchCase{"repeats eight and nine entries apart",
                  {{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}, {"g", 7},
                    {"h", 8}, {"a", 9}, {"b", 10}}},
                  {{"a", 9}, {"b", 10}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}, {"g", 7},
                   {"h", 8}}}));

// Different indexes give different names, since the factor is fixed and nothing overflows at the
// counts used: 3 gives resource_23757.
std::string numbered_name(std::size_t i) { return "resource_" + std::to_string(i * 7919); }

// Many names, added one per call, in small batches and in one go, so that the index grows
// many times over; then every name again, which must find each one.
TEST(MetricsMap, FindsEveryNameThroughManyGrowths) {
  constexpr std::size_t kCount = 50000;
  for (const std::size_t batch : {std::size_t{1}, std::size_t{7}, kCount}) {
    SCOPED_TRACE(batch);
    MetricsMap map;
    for (std::size_t start = 0; start < kCount; start += batch) {
      map.insert_or_assign_each(
          std::min(batch, kCount - start), [&](std::size_t i) { return numbered_name(start + i); },
          [&](std::size_t i) { return static_cast<std::uint32_t>(start + i); });
    }
    ASSERT_EQ(map.size(), kCount);

    // Every name once more with a new value, and a copy that answers on its own.
    MetricsMap copy = map;
    copy.insert_or_assign_each(kCount, numbered_name,
                               [](std::size_t i) { return static_cast<std::uint32_t>(i + 1); });
    ASSERT_EQ(copy.size(), kCount);
    const MetricEntries original = entries_of(map);
    const MetricEntries renewed = entries_of(copy);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
      const std::string name = numbered_name(i);
      if (original[i] != MetricsMap::Entry(name, static_cast<std::uint32_t>(i))) ++mismatches;
      if (renewed[i] != MetricsMap::Entry(name, static_cast<std::uint32_t>(i + 1))) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

// Adding in one go gives what adding by the rule gives, onto an empty and a filled map. The
// counts straddle how far ahead names are hashed.
TEST(MetricsMap, InOneGoMatchesTheRule) {
  const std::vector<std::string> pool = {"cpu", "Cpu", "", "ram", "cpu", "seats", "", "a",
                                         "ab",  "ram", "b", "c",  "d",   "cpu",   "e", "f"};
  for (const std::size_t count : {0u, 1u, 7u, 8u, 9u, 16u}) {
    for (const bool prefilled : {false, true}) {
      SCOPED_TRACE(testing::Message() << count << (prefilled ? " prefilled" : ""));
      const MetricEntries held =
          prefilled ? MetricEntries{{"ram", 1000}, {"zone", 2000}} : MetricEntries{};
      MetricEntries added;
      for (std::size_t i = 0; i < count; ++i) {
        added.emplace_back(pool[i], static_cast<std::uint32_t>(i + 1));
      }
      MetricsMap map = metrics_of(held);
      add_entries(map, added);
      EXPECT_EQ(entries_of(map), expected_after(held, added));
    }
  }
}

TEST(MetricsMap, TakenEntriesLeaveAnEmptyUsableMap) {
  MetricsMap map = metrics_of({{"ram", 16}, {"cpu", 4}, {"ram", 32}});
  const MetricEntries taken = std::move(map).take_entries();
  EXPECT_EQ(taken, (MetricEntries{{"ram", 32}, {"cpu", 4}}));
  EXPECT_EQ(map.size(), 0u);  // NOLINT(bugprone-use-after-move): taking leaves it empty
  add_entries(map, {{"cpu", 5}});
  EXPECT_EQ(entries_of(map), (MetricEntries{{"cpu", 5}}));
}

}  // namespace
}  // namespace kwm::license
