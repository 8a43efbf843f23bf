#include "license/metric.hpp"

#include <limits>

#include "license/model.hpp"
#include "license/record_errors.hpp"

namespace kwm::license {

Result<std::uint32_t, toml::Error> read_metric_value(const toml::Value& value) {
  switch (value.kind()) {
    case toml::ValueKind::Integer: {
      const std::int64_t number = value.as_integer();
      // Accepted exactly when the upper 32 bits are zero.
      if ((static_cast<std::uint64_t>(number) >> 32) == 0) return static_cast<std::uint32_t>(number);
      return fail(toml::Error(std::string(kInvalidDigitalValue)));
    }
    case toml::ValueKind::Float:
      // Ordered comparison: NaN fails, only +inf passes.
      if (value.as_float() >= std::numeric_limits<double>::infinity()) return kUnlimitedMetric;
      return fail(toml::Error(std::string(kInvalidDigitalValue)));
    default:
      return fail(type_error(value, kMetricExpecting));
  }
}

}  // namespace kwm::license
