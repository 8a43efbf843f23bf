// CLDR cardinal plural categories.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kwm::fluent {

enum class PluralCategory : std::uint8_t { Zero, One, Two, Few, Many, Other };

// "zero", "one", "two", "few", "many" or "other".
std::string_view plural_category_name(PluralCategory category);

// The operands of a decimal number as the CLDR rules read them. Integer operands longer than
// 18 digits keep their last 18 digits plus 10^18, so every remainder the rules take and every
// comparison with a small value stay right.
struct PluralOperands {
  std::uint64_t i = 0;  // integer digits of the absolute value
  std::uint64_t v = 0;  // number of visible fraction digits
  std::uint64_t w = 0;  // number of visible fraction digits without trailing zeros
  std::uint64_t f = 0;  // visible fraction digits
  std::uint64_t t = 0;  // visible fraction digits without trailing zeros
  std::uint64_t e = 0;  // compact decimal exponent
};

// Reads "[-]digits[.digits]" with an optional exponent "c<digits>" or "e<digits>" (the CLDR
// sample notation for compact numbers). Returns nothing for any other text.
std::optional<PluralOperands> plural_operands(std::string_view decimal_text);

// The category of a number in a locale, given as a BCP 47 or POSIX identifier ("pt-PT",
// "pt_PT", "ru"). A locale without rules of its own uses its language's, else the root rules
// (every number is "other").
PluralCategory plural_category(std::string_view locale, const PluralOperands& operands);

}  // namespace kwm::fluent
