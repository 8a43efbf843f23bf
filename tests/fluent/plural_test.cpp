#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fluent/plural.hpp"

namespace kwm::fluent {
namespace {

// Both lists are comma-separated text and are read through std::string_view, so an empty list has
// to be an empty string, not a null pointer.
struct SampleLine {
  const char* locale;
  const char* category;
  const char* integers;
  const char* decimals;
};

// The samples of every CLDR rule set, generated next to the rules.
const SampleLine kSamples[] = {
#include "plural_samples.inc"
};

std::vector<std::string> split_samples(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (!item.empty()) out.emplace_back(item);
    // Must come before the next line: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// "0.0~1.5" runs in steps of the last fraction digit; "2~17" in steps of one.
std::vector<std::string> expand_sample(const std::string& sample) {
  const std::size_t tilde = sample.find('~');
  if (tilde == std::string::npos) return {sample};
  const std::string low = sample.substr(0, tilde);
  const std::string high = sample.substr(tilde + 1);
  const std::size_t dot = low.find('.');
  const std::size_t decimals = dot == std::string::npos ? 0 : low.size() - dot - 1;
  auto scaled = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
    return std::stoll(text);
  };
  std::vector<std::string> out;
  for (long long value = scaled(low); value <= scaled(high); ++value) {
    std::string digits = std::to_string(value);
    if (decimals > 0) {
      if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
      digits.insert(digits.end() - static_cast<std::ptrdiff_t>(decimals), '.');
    }
    out.push_back(digits);
  }
  return out;
}

TEST(PluralRules, EveryCldrSampleGetsItsCategory) {
  std::size_t checked = 0;
  for (const SampleLine& line : kSamples) {
    for (const char* list : {line.integers, line.decimals}) {
      for (const std::string& sample : split_samples(list)) {
        for (const std::string& number : expand_sample(sample)) {
          const std::optional<PluralOperands> operands = plural_operands(number);
          ASSERT_TRUE(operands) << number;
          EXPECT_EQ(plural_category_name(plural_category(line.locale, *operands)), line.category)
              << line.locale << " " << number;
          ++checked;
        }
      }
    }
  }
  // Guards against an empty or truncated sample table, with which the loops would pass without
  // checking much.
  EXPECT_GT(checked, 1000u);
}

// Covers letter case, `_` as separator, a region that falls back to its language (`en-US`) and one
// with its own rules (`pt-PT`). Unknown and empty locales give `other`.
TEST(PluralRules, ChosenLanguages) {
  const struct {
    const char* locale;
    const char* number;
    const char* category;
  } cases[] = {
      {"en", "1", "one"},        {"en", "1.0", "other"},  {"en-US", "1", "one"},
      {"EN", "1", "one"},        {"ru", "3", "few"},      {"ru_RU", "11", "many"},
      {"ar", "0", "zero"},       {"ar", "2", "two"},      {"ar", "103", "few"},
      {"ar", "111", "many"},     {"pl", "22", "few"},     {"pl", "25", "many"},
      {"fr", "0", "one"},        {"fr", "1000000", "many"}, {"pt", "1.5", "one"},
      {"pt-PT", "1.5", "other"}, {"ja", "1", "other"},    {"xx", "1", "other"},
      {"", "1", "other"},        {"cy", "6", "many"},     {"lv", "0", "zero"},
  };
  for (const auto& c : cases) {
    // The operands are dereferenced unchecked, so numbers added to the table must be ones
    // plural_operands accepts.
    EXPECT_EQ(plural_category_name(plural_category(c.locale, *plural_operands(c.number))), c.category)
        << c.locale << " " << c.number;
  }
}

TEST(PluralOperands, ReadsDecimalText) {
  // The sign drops out, and the fraction is expected both as written, 3400 with 4 digits, and
  // without trailing zeros, 34 with 2.
  const PluralOperands o = *plural_operands("-12.3400");
  EXPECT_EQ(o.i, 12u);
  EXPECT_EQ(o.v, 4u);
  EXPECT_EQ(o.w, 2u);
  EXPECT_EQ(o.f, 3400u);
  EXPECT_EQ(o.t, 34u);
  EXPECT_EQ(o.e, 0u);

  // The exponent is applied first: 1.1 times 10^6 is 1100000, which leaves no fraction digits.
  const PluralOperands compact = *plural_operands("1.1c6");
  EXPECT_EQ(compact.i, 1100000u);
  EXPECT_EQ(compact.v, 0u);
  EXPECT_EQ(compact.e, 6u);

  // Long digit runs keep their remainders and never look small.
  const PluralOperands big = *plural_operands("123456789012345678901");
  // The number exceeds 64 bits, yet its last six digits must survive for rules that test
  // remainders.
  EXPECT_EQ(big.i % 1000000u, 678901u);
  EXPECT_GT(big.i, 1000000000000000000u);

  // Digits are required on both sides of a dot and after an exponent sign, and an oversized
  // exponent is refused.
  for (const char* bad : {"", "-", "1.", ".5", "1e", "abc", "1.2.3", "1c9999", "NaN", "Infinity"}) {
    EXPECT_FALSE(plural_operands(bad)) << bad;
  }
}

}  // namespace
}  // namespace kwm::fluent
