// The eighteen keys of "license.toml" and the reading of its top-level table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "license/model.hpp"
#include "toml/toml.hpp"

namespace kwm::license {

// One value per key, in the field order of LicenseDataSerialized.
enum class LicenseField : std::uint8_t {
  hid,
  system_uuid,
  lid,
  license_start,
  support_start,
  support_stop,
  user_name,
  user_code,
  product_name,
  product_code,
  bargain_code,
  major_release,
  minor_release,
  edition,
  license_type,
  product_type,
  valid_thru,
  metrics,
};

inline constexpr std::size_t kLicenseFieldCount = 18;

// The key texts, indexed by LicenseField.
inline constexpr std::array<std::string_view, kLicenseFieldCount> kLicenseKeys = {
    "hid",          "system_uuid",  "lid",           "license_start", "support_start",
    "support_stop", "user_name",    "user_code",     "product_name",  "product_code",
    "bargain_code", "major_release", "minor_release", "edition",       "license_type",
    "product_type", "valid_thru",   "metrics",
};

std::string_view license_field_key(LicenseField field);

// The field whose key is exactly this text (bytes compared, case kept), or the unknown-key error
// that lists all eighteen keys.
Result<LicenseField, toml::Error> license_field_from_key(std::string_view key);

// A string of any syntax gives its decoded text; anything else is a type error.
Result<std::string, toml::Error> read_text(const toml::Value& value);

// An integer 0..4294967295; another integer is an invalid-value error, another kind a type error.
Result<std::uint32_t, toml::Error> read_u32(const toml::Value& value);

// A table or inline table, each entry's value read by the metric rule; a datetime is taken as
// one entry holding its text (and so refused); anything else is a type error.
Result<MetricsMap, toml::Error> read_metrics(const toml::Value& value);

// Reads the record from the top-level table: entries in document order, the first error ending
// everything, then the absent keys in field order.
Result<LicenseDataSerialized, toml::Error> read_license_table(const toml::Table& table);

}  // namespace kwm::license
