#include "fluent/plural.hpp"

#include <string>

#include "common/ascii.hpp"
#include "fluent/plural_rules.hpp"

namespace kwm::fluent {
namespace {

constexpr std::uint64_t kOperandLimit = 1'000'000'000'000'000'000ULL;  // 10^18
constexpr std::size_t kOperandDigits = 18;

bool all_digits(std::string_view text) { return ascii::all_of(text, ascii::is_digit); }

// Digits as an operand: exact up to 18 significant digits, else the last 18 digits + 10^18.
std::uint64_t digits_operand(std::string_view digits) {
  // Leading zeros are dropped first so that they do not count towards the 18 digits.
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  digits.remove_prefix(first);
  const bool overflow = digits.size() > kOperandDigits;
  if (overflow) digits.remove_prefix(digits.size() - kOperandDigits);
  std::uint64_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  // "21000000000000000005" keeps its last 18 digits, value 5, and returns 10^18 + 5. The sum stays
  // below 2 * 10^18 and fits 64 bits.
  return overflow ? value + kOperandLimit : value;
}

}  // namespace

std::string_view plural_category_name(PluralCategory category) {
  switch (category) {
    case PluralCategory::Zero: return "zero";
    case PluralCategory::One: return "one";
    case PluralCategory::Two: return "two";
    case PluralCategory::Few: return "few";
    case PluralCategory::Many: return "many";
    case PluralCategory::Other: return "other";
  }
  // Covers values outside the enumerators.
  return "other";
}

std::optional<PluralOperands> plural_operands(std::string_view text) {
  // The operands describe the absolute value, so the sign is dropped.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  std::uint64_t exponent = 0;
  if (const std::size_t mark = text.find_first_of("ce"); mark != std::string_view::npos) {
    const std::string_view exponent_digits = text.substr(mark + 1);
    // The limit of three digits also bounds the zeros appended below to 999.
    if (exponent_digits.empty() || exponent_digits.size() > 3 || !all_digits(exponent_digits)) {
      return std::nullopt;
    }
    exponent = digits_operand(exponent_digits);
    text = text.substr(0, mark);
  }
  std::string_view integer_digits = text;
  std::string_view fraction_digits;
  if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    integer_digits = text.substr(0, dot);
    fraction_digits = text.substr(dot + 1);
    if (fraction_digits.empty()) return std::nullopt;
  }
  // Rejects ".5" through the empty integer part; an empty fraction is fine here, since "5." has
  // already been refused.
  if (integer_digits.empty() || !all_digits(integer_digits) || !all_digits(fraction_digits)) {
    return std::nullopt;
  }
  // A compact exponent moves the decimal point to the right.
  std::string integer(integer_digits);
  std::string fraction(fraction_digits);
  if (exponent > 0) {
    // For "1.2c3" one digit moves over and two zeros follow: the integer becomes "1200" and the
    // fraction is empty.
    const std::size_t shift = static_cast<std::size_t>(exponent);
    const std::size_t moved = std::min(shift, fraction.size());
    integer += fraction.substr(0, moved);
    fraction.erase(0, moved);
    integer.append(shift - moved, '0');
  }
  PluralOperands operands;
  operands.e = exponent;
  operands.i = digits_operand(integer);
  operands.v = fraction.size();
  operands.f = digits_operand(fraction);
  // "1.50" gives v = 2 and f = 50, but w = 1 and t = 5.
  const std::size_t last_nonzero = fraction.find_last_not_of('0');
  const std::string_view trimmed =
      last_nonzero == std::string::npos ? std::string_view{}
                                        : std::string_view(fraction).substr(0, last_nonzero + 1);
  operands.w = trimmed.size();
  operands.t = digits_operand(trimmed);
  return operands;
}

PluralCategory plural_category(std::string_view locale, const PluralOperands& operands) {
  // CLDR names its locales "language" or "language_REGION".
  std::string key;
  std::string language;
  std::string region;
  std::size_t index = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= locale.size(); ++i) {
    if (i != locale.size() && locale[i] != '-' && locale[i] != '_') continue;
    const std::string_view subtag = locale.substr(start, i - start);
    if (index == 0) {
      language = ascii::lower_case(subtag);
    } else if (region.empty() && (subtag.size() == 2 || (subtag.size() == 3 && all_digits(subtag)))) {
      region = ascii::upper_case(subtag);
    }
    ++index;
    start = i + 1;
  }
  detail::PluralRuleFunction rules = nullptr;
  if (!region.empty()) rules = detail::find_plural_rules(language + "_" + region);
  if (rules == nullptr) rules = detail::find_plural_rules(language);
  if (rules == nullptr) rules = detail::find_plural_rules("root");
  return rules != nullptr ? rules(operands) : PluralCategory::Other;
}

}  // namespace kwm::fluent
