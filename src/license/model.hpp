// The license record in its two forms: as "license.toml" stores it and as it is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "date/date.hpp"

namespace kwm::license {

using LicenseDate = kwm::date::Date;

// One of the two named ends of the date range. Usable as a date (`date == max_date`) and as a
// call (`max_date()`).
struct NamedDate {
  LicenseDate value;
  constexpr operator LicenseDate() const { return value; }
  constexpr LicenseDate operator()() const { return value; }
};

// 1 January -262144: the earliest date.
inline constexpr NamedDate min_date{LicenseDate::min()};
// 31 December 262143: the latest date, standing for a date without end.
inline constexpr NamedDate max_date{LicenseDate::max()};

// A string hash whose seed is drawn at random once per process, so that no order of a hash
// map's entries can be relied on from one run to the next.
struct SeededHash {
  std::uint64_t seed;
  SeededHash();
  std::size_t operator()(std::string_view text) const noexcept;
};

// The metrics of a stored record: names (exact bytes, each at most once) with their amounts.
// The entries lie one after another in the order their names were first added; an
// open-addressing index finds a name already there.
class MetricsMap {
 public:
  using Entry = std::pair<std::string, std::uint32_t>;

  std::size_t size() const noexcept { return entries_.size(); }

  // For each i below count, in that order: adds the entry (name_of(i), value_of(i)), or gives
  // the name already there the new value.
  template <class NameOf, class ValueOf>
  void insert_or_assign_each(std::size_t count, NameOf name_of, ValueOf value_of);

  // Hands over the entries in the order they were added and leaves the map empty.
  std::vector<Entry> take_entries() &&;

 private:
  // An index position: the entry's number plus one (0 for a free position) and the low bits
  // of the name's hash, so that probing and growing rarely need to look at the entry.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry_plus_one = 0;
  };

  // Room for count entries without growing again.
  void reserve(std::size_t count);
  // Where the name stands in the index, or the free position where it would go.
  std::size_t probe(std::string_view name, std::uint32_t hash) const noexcept;
  void grow_index(std::size_t entry_count);
  // Adds the entry or gives the name present the new value; the index must have room for one
  // more entry.
  void insert_or_assign_hashed(std::string_view name, std::uint32_t hash, std::uint32_t value);
  std::uint32_t hash_of(std::string_view name) const noexcept;
  // Starts loading the index position of that hash into the cache.
  void prefetch_slot(std::uint32_t hash) const noexcept;

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // power-of-two size, at most half in use
  SeededHash hash_;
};

template <class NameOf, class ValueOf>
void MetricsMap::insert_or_assign_each(std::size_t count, NameOf name_of, ValueOf value_of) {
  // Each name is hashed a few entries ahead of its turn and its index position prefetched, so
  // that the cache misses of neighbouring entries overlap.
  constexpr std::size_t kAhead = 8;
  reserve(size() + count);
  std::uint32_t ahead[kAhead] = {};
  for (std::size_t i = 0; i < count && i < kAhead; ++i) {
    ahead[i] = hash_of(name_of(i));
    prefetch_slot(ahead[i]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t hash = ahead[i % kAhead];
    if (i + kAhead < count) {
      ahead[i % kAhead] = hash_of(name_of(i + kAhead));
      prefetch_slot(ahead[i % kAhead]);
    }
    if ((size() + 1) * 2 > slots_.size()) grow_index(size() + 1);
    insert_or_assign_hashed(name_of(i), hash, value_of(i));
  }
}

// The record exactly as "license.toml" gives it, one field per key, in key order.
struct LicenseDataSerialized {
  std::optional<std::string> hid;
  std::optional<std::string> system_uuid;
  std::string lid;
  LicenseDate license_start = min_date;
  std::optional<LicenseDate> support_start;
  std::optional<LicenseDate> support_stop;
  std::string user_name;
  std::string user_code;
  std::string product_name;
  std::string product_code;
  std::string bargain_code;
  std::uint32_t major_release = 0;
  std::uint32_t minor_release = 0;
  std::string edition;
  std::string license_type;
  std::string product_type;
  LicenseDate valid_thru = min_date;
  MetricsMap metrics;
};

// One licensed amount; 4294967295 stands for an unlimited amount.
struct Metric {
  std::string name;
  std::uint32_t value;
  friend bool operator==(const Metric&, const Metric&) = default;
};

inline constexpr std::uint32_t kUnlimitedMetric = 0xFFFFFFFFu;

// The record as it is printed: hid, system_uuid, product_code, edition and product_type in
// ASCII upper case, the metrics as a list sorted by name.
struct LicenseData {
  std::optional<std::string> hid;
  std::optional<std::string> system_uuid;
  std::string lid;
  LicenseDate license_start = min_date;
  std::optional<LicenseDate> support_start;
  std::optional<LicenseDate> support_stop;
  std::string user_name;
  std::string user_code;
  std::string product_name;
  std::string product_code;
  std::string bargain_code;
  std::uint32_t major_release = 0;
  std::uint32_t minor_release = 0;
  std::string edition;
  std::string license_type;
  std::string product_type;
  LicenseDate valid_thru = min_date;
  std::vector<Metric> metrics;
};

// Consumes the stored record and gives the printed one.
LicenseData license_data_from_serialized(LicenseDataSerialized serialized);

// (name, value) for every metric in stored order; the names view into the record.
std::vector<std::pair<std::string_view, std::uint32_t>> list_metrics(const LicenseData& data);

}  // namespace kwm::license
