// The compiled CLDR rule sets, looked up by CLDR locale name ("en", "pt_PT").
#pragma once

#include <string_view>

#include "fluent/plural.hpp"

namespace kwm::fluent::detail {

using PluralRuleFunction = PluralCategory (*)(const PluralOperands&);

// The rules for exactly this CLDR locale name, or nullptr.
PluralRuleFunction find_plural_rules(std::string_view locale);

}  // namespace kwm::fluent::detail
