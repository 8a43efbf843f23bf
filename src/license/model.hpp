// The license record in its two forms: as "license.toml" stores it and as it is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

using MetricsMap = std::unordered_map<std::string, std::uint32_t, SeededHash>;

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

// Copies text with the bytes a..z turned into A..Z; every other byte is kept.
std::string ascii_upper_case(std::string_view text);

// Consumes the stored record and gives the printed one.
LicenseData license_data_from_serialized(LicenseDataSerialized serialized);

// (name, value) for every metric in stored order; the names view into the record.
std::vector<std::pair<std::string_view, std::uint32_t>> list_metrics(const LicenseData& data);

}  // namespace kwm::license
