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

// Every field of the record, in the field order of LicenseDataSerialized, as
// X(field, value type, reader): the field's name is its key's text, and the reader (declared
// here, in dates.hpp or in license_id.hpp) turns the key's value into a Result of the value type.
#define KWM_LICENSE_FIELDS(X)                            \
  X(hid, std::string, read_text)                         \
  X(system_uuid, std::string, read_text)                 \
  X(lid, std::string, read_license_id)                   \
  X(license_start, LicenseDate, read_iso_date)           \
  X(support_start, LicenseDate, read_date)               \
  X(support_stop, LicenseDate, read_date_or_unlimited)   \
  X(user_name, std::string, read_text)                   \
  X(user_code, std::string, read_text)                   \
  X(product_name, std::string, read_text)                \
  X(product_code, std::string, read_text)                \
  X(bargain_code, std::string, read_text)                \
  X(major_release, std::uint32_t, read_u32)              \
  X(minor_release, std::uint32_t, read_u32)              \
  X(edition, std::string, read_text)                     \
  X(license_type, std::string, read_text)                \
  X(product_type, std::string, read_text)                \
  X(valid_thru, LicenseDate, read_date_or_unlimited)     \
  X(metrics, MetricsMap, read_metrics)

// One value per key, in field order.
enum class LicenseField : std::uint8_t {
#define KWM_LICENSE_FIELD_ENUMERATOR(field, type, reader) field,
  KWM_LICENSE_FIELDS(KWM_LICENSE_FIELD_ENUMERATOR)
#undef KWM_LICENSE_FIELD_ENUMERATOR
};

// The key texts, indexed by LicenseField.
inline constexpr auto kLicenseKeys = std::to_array<std::string_view>({
#define KWM_LICENSE_FIELD_KEY(field, type, reader) #field,
    KWM_LICENSE_FIELDS(KWM_LICENSE_FIELD_KEY)
#undef KWM_LICENSE_FIELD_KEY
});

inline constexpr std::size_t kLicenseFieldCount = kLicenseKeys.size();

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
