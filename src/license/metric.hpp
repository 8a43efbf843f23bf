// The value rule of one entry of the metrics table.
#pragma once

#include <cstdint>

#include "common/result.hpp"
#include "toml/toml.hpp"

namespace kwm::license {

// What the metric rule names as expected in its type errors.
inline constexpr std::string_view kMetricExpecting = "any u32 or inf";

// The message of every refused number.
inline constexpr std::string_view kInvalidDigitalValue = "invalid digital value";

// An integer 0..4294967295 gives itself, the float +inf gives 4294967295 (no limit); any other
// number is "invalid digital value", any other kind a type error. No position is set.
Result<std::uint32_t, toml::Error> read_metric_value(const toml::Value& value);

}  // namespace kwm::license
