#include "license/license_id.hpp"

#include "license/record_errors.hpp"
#include "uuid/uuid.hpp"

namespace kwm::license {

namespace identifier {

Result<DesResult, toml::Error> read_des_result(const toml::Value& value) {
  if (value.kind() == toml::ValueKind::String) return DesResult{value.as_string()};
  return fail(no_match_error());
}

}  // namespace identifier

namespace {

// A failure that renders as a missing-key message stands for an absent key and is answered with
// a new identifier; any other failure stays.
Result<std::string, toml::Error> settle_failure(toml::Error failure) {
  if (message_text(failure).starts_with(kMissingFieldPrefix)) return new_license_id();
  return fail(std::move(failure));
}

}  // namespace

std::string new_license_id() { return kwm::uuid::format(kwm::uuid::new_v4()); }

Result<std::string, toml::Error> read_license_id(const toml::Value& value) {
  Result<identifier::DesResult, toml::Error> choice = identifier::read_des_result(value);
  if (!choice) return settle_failure(std::move(choice).error());
  if (const std::optional<kwm::uuid::Uuid> uuid = kwm::uuid::parse(choice->text)) {
    return kwm::uuid::format(*uuid);
  }
  return new_license_id();
}

std::string license_id_for_missing_key() {
  Result<std::string, toml::Error> settled = settle_failure(missing_field_error("lid"));
  // A missing-key failure always settles into a new identifier.
  if (!settled) return new_license_id();
  return std::move(settled).value();
}

}  // namespace kwm::license
