// Metrics maps built from entries and read back as entries, for the license tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "license/model.hpp"

namespace kwm::license::test {

using MetricEntries = std::vector<MetricsMap::Entry>;

// Adds the entries to the map in one go: a repeated name takes its last value.
inline void add_entries(MetricsMap& map, const MetricEntries& entries) {
  map.insert_or_assign_each(
      entries.size(), [&](std::size_t i) -> std::string_view { return entries[i].first; },
      [&](std::size_t i) { return entries[i].second; });
}

// A new map holding the entries, added in one go.
inline MetricsMap metrics_of(const MetricEntries& entries) {
  MetricsMap map;
  add_entries(map, entries);
  return map;
}

// A copy's entries in the order the map added them.
inline MetricEntries entries_of(MetricsMap map) { return std::move(map).take_entries(); }

// A copy's entries sorted by name, for maps whose adding order does not matter.
inline MetricEntries sorted_entries(MetricsMap map) {
  MetricEntries entries = std::move(map).take_entries();
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace kwm::license::test
