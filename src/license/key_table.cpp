/*
 * Turns a parsed TOML table into a license record. Each entry's key is mapped to a field, the
 * field's value rule reads the entry into a slot, and once the table is used up the slots are
 * settled into the record. Unknown keys and bad values therefore stop the reading before a missing
 * key is looked for. Errors gain their position and key path on the way out, from the innermost
 * value to the table.
 */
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
  std::optional<std::string> hid;
  std::optional<std::string> system_uuid;
  std::optional<std::string> lid;
  std::optional<LicenseDate> license_start;
  std::optional<LicenseDate> support_start;
  std::optional<LicenseDate> support_stop;
  std::optional<std::string> user_name;
  std::optional<std::string> user_code;
  std::optional<std::string> product_name;
  std::optional<std::string> product_code;
  std::optional<std::string> bargain_code;
  std::optional<std::uint32_t> major_release;
  std::optional<std::uint32_t> minor_release;
  std::optional<std::string> edition;
  std::optional<std::string> license_type;
  std::optional<std::string> product_type;
  std::optional<LicenseDate> valid_thru;
  std::optional<MetricsMap> metrics;
};

template <class T>
Status<toml::Error> store(Result<T, toml::Error> read, std::optional<T>& slot) {
  if (!read) return fail(std::move(read).error());
  slot = std::move(read).value();
  return Ok{};
}

// Chooses the value rule for each key. The date keys differ: license_start takes only the ISO
// form, support_start the plain date rule, and support_stop and valid_thru also take +inf as
// unlimited. A new field needs a case here, a slot and a step in settle.
Status<toml::Error> read_field(LicenseField field, const toml::Value& value, Slots& slots) {
  switch (field) {
    case LicenseField::hid: return store(read_text(value), slots.hid);
    case LicenseField::system_uuid: return store(read_text(value), slots.system_uuid);
    case LicenseField::lid: return store(read_license_id(value), slots.lid);
    case LicenseField::license_start: return store(read_iso_date(value), slots.license_start);
    case LicenseField::support_start: return store(read_date(value), slots.support_start);
    case LicenseField::support_stop:
      return store(read_date_or_unlimited(value), slots.support_stop);
    case LicenseField::user_name: return store(read_text(value), slots.user_name);
    case LicenseField::user_code: return store(read_text(value), slots.user_code);
    case LicenseField::product_name: return store(read_text(value), slots.product_name);
    case LicenseField::product_code: return store(read_text(value), slots.product_code);
    case LicenseField::bargain_code: return store(read_text(value), slots.bargain_code);
    case LicenseField::major_release: return store(read_u32(value), slots.major_release);
    case LicenseField::minor_release: return store(read_u32(value), slots.minor_release);
    case LicenseField::edition: return store(read_text(value), slots.edition);
    case LicenseField::license_type: return store(read_text(value), slots.license_type);
    case LicenseField::product_type: return store(read_text(value), slots.product_type);
    case LicenseField::valid_thru: return store(read_date_or_unlimited(value), slots.valid_thru);
    case LicenseField::metrics: return store(read_metrics(value), slots.metrics);
  }
  // Not reached for fields from license_field_from_key, whose results all have a case above.
  return Ok{};
}

// Moves a required slot into the record, or gives the missing-key error naming its key.
template <class T>
Status<toml::Error> take_required(std::optional<T>& slot, LicenseField field, T& target) {
  // The slot's content is moved out, so a slot can be taken only once.
  if (!slot) return fail(missing_field_error(license_field_key(field)));
  target = std::move(*slot);
  return Ok{};
}

// Settles the empty slots in field order and assembles the record.
Result<LicenseDataSerialized, toml::Error> settle(Slots& slots) {
  LicenseDataSerialized record;
  // These two may be absent; the record then holds an empty optional and no error arises.
  record.hid = std::move(slots.hid);
  record.system_uuid = std::move(slots.system_uuid);
  // An absent lid is no error either; its value then comes from the license id rules.
  record.lid = slots.lid ? std::move(*slots.lid) : license_id_for_missing_key();
  using F = LicenseField;
  if (auto s = take_required(slots.license_start, F::license_start, record.license_start); !s) {
    return fail(std::move(s).error());
  }
  // Both support dates are optional and are copied as they are, present or not.
  record.support_start = slots.support_start;
  record.support_stop = slots.support_stop;
  // Pairs each slot with its field and target so that one loop can take them all. The rows stand
  // in the order in which missing keys are reported.
  const struct {
    std::optional<std::string>* slot;
    F field;
    std::string* target;
  } texts[] = {
      {&slots.user_name, F::user_name, &record.user_name},
      {&slots.user_code, F::user_code, &record.user_code},
      {&slots.product_name, F::product_name, &record.product_name},
      {&slots.product_code, F::product_code, &record.product_code},
      {&slots.bargain_code, F::bargain_code, &record.bargain_code},
  };
  for (const auto& text : texts) {
    if (auto s = take_required(*text.slot, text.field, *text.target); !s) {
      return fail(std::move(s).error());
    }
  }
  if (auto s = take_required(slots.major_release, F::major_release, record.major_release); !s) {
    return fail(std::move(s).error());
  }
  if (auto s = take_required(slots.minor_release, F::minor_release, record.minor_release); !s) {
    return fail(std::move(s).error());
  }
  // A second table, because the two release numbers have to be checked between these texts and the
  // earlier ones.
  const struct {
    std::optional<std::string>* slot;
    F field;
    std::string* target;
  } more_texts[] = {
      {&slots.edition, F::edition, &record.edition},
      {&slots.license_type, F::license_type, &record.license_type},
      {&slots.product_type, F::product_type, &record.product_type},
  };
  for (const auto& text : more_texts) {
    if (auto s = take_required(*text.slot, text.field, *text.target); !s) {
      return fail(std::move(s).error());
    }
  }
  // Asks the date rules for the answer to an absent key, which is the same missing-key error that
  // take_required gives.
  if (!slots.valid_thru) return fail(date_for_missing_key(license_field_key(F::valid_thru)));
  record.valid_thru = *slots.valid_thru;
  if (auto s = take_required(slots.metrics, F::metrics, record.metrics); !s) {
    return fail(std::move(s).error());
  }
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
