#include "license/key_table.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "license/dates.hpp"
#include "license/license_id.hpp"
#include "license/metric.hpp"
#include "license/record_errors.hpp"

namespace kwm::license {

// The enumerator's number is the index into kLicenseKeys, so the enum and the key table must keep
// the same order.
std::string_view license_field_key(LicenseField field) {
  return kLicenseKeys[static_cast<std::size_t>(field)];
}

// The inverse of license_field_key, with an exact, case-sensitive match. The error lists the
// accepted keys in table order, in the form "unknown field `x`, expected one of `a`, `b`".
Result<LicenseField, toml::Error> license_field_from_key(std::string_view key) {
  for (std::size_t i = 0; i < kLicenseFieldCount; ++i) {
    if (kLicenseKeys[i] == key) return static_cast<LicenseField>(i);
  }
  std::string message = "unknown field `";
  message += key;
  message += "`, expected one of ";
  for (std::size_t i = 0; i < kLicenseFieldCount; ++i) {
    if (i > 0) message += ", ";
    message += '`';
    message += kLicenseKeys[i];
    message += '`';
  }
  return fail(toml::Error(std::move(message)));
}

Result<std::string, toml::Error> read_text(const toml::Value& value) {
  if (value.kind() == toml::ValueKind::String) return value.as_string();
  return fail(type_error(value, "a string"));
}

Result<std::uint32_t, toml::Error> read_u32(const toml::Value& value) {
  if (value.kind() != toml::ValueKind::Integer) return fail(type_error(value, "u32"));
  const std::int64_t number = value.as_integer();
  // One test covers both ends of the range. A negative number turns into a huge unsigned one, so
  // -1 has its upper 32 bits set and is refused; 4294967295 shifts to 0 and passes, 4294967296
  // shifts to 1 and fails.
  if ((static_cast<std::uint64_t>(number) >> 32) != 0) {
    return fail(invalid_value_error(describe_integer(number), "u32"));
  }
  return static_cast<std::uint32_t>(number);
}

namespace {

// Gives an error the value's position when it has none of its own yet.
void locate_at(toml::Error& error, const toml::Value& value) {
  if (!error.span() && value.span()) error.set_span(*value.span());
}

}  // namespace

// Reads a table of metric names and limits; the first bad entry ends the reading and no partial
// map is returned.
Result<MetricsMap, toml::Error> read_metrics(const toml::Value& value) {
  if (value.is_datetime()) {
    // Seen as one entry whose value is the datetime's text; a string is no metric value.
    const toml::Value as_text =
        toml::Value::string(toml::datetime_text(value.as_datetime()), value.span());
    Result<std::uint32_t, toml::Error> refused = read_metric_value(as_text);
    // The type error stands in should the metric rule accept the text, so a datetime is refused in
    // either case.
    toml::Error error = refused.ok() ? type_error(as_text, kMetricExpecting)
                                     : std::move(refused).error();
    locate_at(error, value);
    return fail(std::move(error));
  }
  if (!value.is_table()) return fail(type_error(value, "a map"));

  const std::vector<toml::Entry>& entries = value.as_table().entries();
  // Every value is checked before any name goes into the map, which then takes them in one go.
  std::vector<std::uint32_t> limits;
  // limits[i] belongs to entries[i]; the two lambdas below rely on the equal order and length.
  limits.reserve(entries.size());
  for (const toml::Entry& entry : entries) {
    Result<std::uint32_t, toml::Error> limit = read_metric_value(entry.value);
    if (!limit) {
      toml::Error error = std::move(limit).error();
      locate_at(error, entry.value);
      // Only the metric's name is added here. read_license_table later puts the outer key in front
      // of it, which completes the path from the outside in.
      error.push_key_front(entry.key);
      return fail(std::move(error));
    }
    limits.push_back(limit.value());
  }
  MetricsMap metrics;
  metrics.insert_or_assign_each(
      entries.size(), [&](std::size_t i) -> std::string_view { return entries[i].key; },
      [&](std::size_t i) { return limits[i]; });
  return metrics;
}

namespace {

// One slot per field; a key that occurs fills its slot once.
struct Slots {
#define KWM_LICENSE_FIELD_SLOT(field, type, reader) std::optional<type> field;
  KWM_LICENSE_FIELDS(KWM_LICENSE_FIELD_SLOT)
#undef KWM_LICENSE_FIELD_SLOT
};

template <class T>
Status<toml::Error> store(Result<T, toml::Error> read, std::optional<T>& slot) {
  if (!read) return fail(std::move(read).error());
  slot = std::move(read).value();
  return Ok{};
}

Status<toml::Error> read_field(LicenseField field, const toml::Value& value, Slots& slots) {
  switch (field) {
#define KWM_LICENSE_FIELD_READ(field, type, reader) \
  case LicenseField::field: return store(reader(value), slots.field);
    KWM_LICENSE_FIELDS(KWM_LICENSE_FIELD_READ)
#undef KWM_LICENSE_FIELD_READ
  }
  return Ok{};
}

// The error for a required key that is absent; the end date's is its date rule's answer.
toml::Error absent_key_error(LicenseField field) {
  const std::string_view key = license_field_key(field);
  return field == LicenseField::valid_thru ? date_for_missing_key(key) : missing_field_error(key);
}

// An optional field takes its slot as it is.
template <class T>
Status<toml::Error> settle_field(LicenseField, std::optional<T>& slot, std::optional<T>& target) {
  target = std::move(slot);
  return Ok{};
}

// A required field takes the slot's value, or gives the missing-key error naming its key.
template <class T>
Status<toml::Error> settle_field(LicenseField field, std::optional<T>& slot, T& target) {
  if (!slot) return fail(absent_key_error(field));
  target = std::move(*slot);
  return Ok{};
}

// Settles the empty slots in field order and assembles the record. An absent identifier is
// answered with a new one before anything else.
Result<LicenseDataSerialized, toml::Error> settle(Slots& slots) {
  if (!slots.lid) slots.lid = license_id_for_missing_key();
  LicenseDataSerialized record;
#define KWM_LICENSE_FIELD_SETTLE(field, type, reader)                                           \
  if (Status<toml::Error> settled = settle_field(LicenseField::field, slots.field, record.field); \
      !settled) {                                                                                \
    return fail(std::move(settled).error());                                                    \
  }
  KWM_LICENSE_FIELDS(KWM_LICENSE_FIELD_SETTLE)
#undef KWM_LICENSE_FIELD_SETTLE
  return record;
}

}  // namespace

// Entries are read in table order and the first failure ends the reading, so with two bad entries
// only the earlier one is reported.
Result<LicenseDataSerialized, toml::Error> read_license_table(const toml::Table& table) {
  Slots slots;
  for (const toml::Entry& entry : table.entries()) {
    Result<LicenseField, toml::Error> field = license_field_from_key(entry.key);
    if (!field) {
      toml::Error error = std::move(field).error();
      // An unknown key is itself at fault, so the error points at the key and not at its value,
      // and no key is added to the path.
      error.set_span(entry.key_span);
      return fail(std::move(error));
    }
    if (Status<toml::Error> read = read_field(field.value(), entry.value, slots); !read) {
      toml::Error error = std::move(read).error();
      // Fills in a position only if the error has none, so one set deeper down, such as that of a
      // single metric, is kept. The key goes in front of any inner key: a bad limit "users" gives
      // the path metrics, users.
      locate_at(error, entry.value);
      error.push_key_front(entry.key);
      return fail(std::move(error));
    }
  }
  return settle(slots);
}

}  // namespace kwm::license
