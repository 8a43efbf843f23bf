/*
 * Tests reading, comparing and writing dates. One table feeds each text to both parsers, the
 * strict pattern and the more lenient ISO form, and states what each must give. Further tests
 * cover the two ends of the date range, the order of dates, the day-first output and the set of
 * characters that count as blanks, which is compared with the system's copy of the Unicode data.
 */
#include "date/date.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace kwm::date {
namespace {

// Expected values are kept as plain numbers, so they do not pass through the date code under test.
struct Ymd {
  std::int32_t year;
  unsigned month;
  unsigned day;
};

// What one reading gives: a date, or a refusal (for the ISO form, with its kind).
using PatternOutcome = std::optional<Ymd>;
using IsoOutcome = std::variant<Ymd, IsoDateFailure>;

// An empty pattern outcome means a refusal without a reason, as that parser gives none; the ISO
// outcome names the kind of failure.
struct DateTextCase {
  std::string text;
  PatternOutcome pattern;
  IsoOutcome iso;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DateTextCase. Failures then show the text instead of raw bytes.
void PrintTo(const DateTextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

constexpr auto kEnd = IsoDateFailure::PrematureEnd;
constexpr auto kInvalid = IsoDateFailure::InvalidCharacters;
constexpr auto kTrailing = IsoDateFailure::TrailingInput;
constexpr auto kRange = IsoDateFailure::OutOfRange;

// The ISO kinds depend on where reading stops. A year without a sign takes four digits, so in
// "12345-01-01" the 5 stands where "-" is due: invalid characters. A third month digit fails in
// the same way, but after two day digits the date is complete, so the last digit of "2024-01-005"
// is trailing input. That is reported although day 00 would be out of range. The literal starting
// with \xe0 is split in two because a hex escape would otherwise swallow the digits that follow
// it.
const DateTextCase kDateTextCases[] = {
    {"2024-01-05", Ymd{2024, 1, 5}, Ymd{2024, 1, 5}},
    {"2024-1-5", Ymd{2024, 1, 5}, Ymd{2024, 1, 5}},
    {"24-01-05", Ymd{24, 1, 5}, Ymd{24, 1, 5}},
    {"0-01-01", Ymd{0, 1, 1}, Ymd{0, 1, 1}},
    {"0000-01-01", Ymd{0, 1, 1}, Ymd{0, 1, 1}},
    // Blanks: before the year and after each "-" for both forms.
    {" 2024-01-05", Ymd{2024, 1, 5}, Ymd{2024, 1, 5}},
    {"2024- 01- 05", Ymd{2024, 1, 5}, Ymd{2024, 1, 5}},
    {"\t\n\v\f\r2024-01-05", Ymd{2024, 1, 5}, Ymd{2024, 1, 5}},
    {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u30002024-01-05", Ymd{2024, 1, 5},
     Ymd{2024, 1, 5}},
    // Blanks before a "-" or after the day: only the ISO form.
    {"2024 -01-05", std::nullopt, Ymd{2024, 1, 5}},
    {"2024-01-05 ", std::nullopt, Ymd{2024, 1, 5}},
    {"2024-01-05\n", std::nullopt, Ymd{2024, 1, 5}},
    {" 2024 - 01 - 05 ", std::nullopt, Ymd{2024, 1, 5}},
    {"2024-01\u3000-05\u2029", std::nullopt, Ymd{2024, 1, 5}},
    // Not blanks: zero width space, next line encoded overlong, a lone continuation byte.
    {"\u200b2024-01-05", std::nullopt, kInvalid},
    {"\xe0\x82\x85" "2024-01-05", std::nullopt, kInvalid},
    {"2024-01-05\x80", std::nullopt, kTrailing},
    // Never inside a number or between a sign and its digits.
    {"20 24-01-05", std::nullopt, kInvalid},
    {"+ 2024-01-05", std::nullopt, kInvalid},
    {"2024-0 1-05", std::nullopt, kInvalid},
    {"2024-01-0 5", std::nullopt, kTrailing},
    // Digit counts and signs.
    {"12345-01-01", std::nullopt, kInvalid},
    {"+12345-01-01", Ymd{12345, 1, 1}, Ymd{12345, 1, 1}},
    {"+02024-01-05", Ymd{2024, 1, 5}, Ymd{2024, 1, 5}},
    {"-2024-01-05", Ymd{-2024, 1, 5}, Ymd{-2024, 1, 5}},
    {"-0001-12-31", Ymd{-1, 12, 31}, Ymd{-1, 12, 31}},
    {"2024-001-05", std::nullopt, kInvalid},
    {"2024-01-005", std::nullopt, kTrailing},
    {"2024-+1-05", std::nullopt, kInvalid},
    {"2024--01-05", std::nullopt, kInvalid},
    {"2024-01--5", std::nullopt, kInvalid},
    {"+", std::nullopt, kEnd},
    {"-", std::nullopt, kEnd},
    {"+-2024-01-05", std::nullopt, kInvalid},
    // Ends and wrong separators.
    {"", std::nullopt, kEnd},
    {"   ", std::nullopt, kEnd},
    {"2024", std::nullopt, kEnd},
    {"2024-", std::nullopt, kEnd},
    {"2024-01", std::nullopt, kEnd},
    {"2024-01-", std::nullopt, kEnd},
    {"2024-01 ", std::nullopt, kEnd},
    {"2024/01/05", std::nullopt, kInvalid},
    {"2024-01-05T10:00:00", std::nullopt, kTrailing},
    {"x2024-01-05", std::nullopt, kInvalid},
    // Calendar.
    {"2024-02-29", Ymd{2024, 2, 29}, Ymd{2024, 2, 29}},
    {"2000-02-29", Ymd{2000, 2, 29}, Ymd{2000, 2, 29}},
    {"2023-02-29", std::nullopt, kRange},
    {"1900-02-29", std::nullopt, kRange},
    {"-4-02-29", Ymd{-4, 2, 29}, Ymd{-4, 2, 29}},
    {"-100-02-29", std::nullopt, kRange},
    {"-400-02-29", Ymd{-400, 2, 29}, Ymd{-400, 2, 29}},
    {"2024-13-01", std::nullopt, kRange},
    {"2024-00-01", std::nullopt, kRange},
    {"2024-01-00", std::nullopt, kRange},
    {"2024-04-31", std::nullopt, kRange},
    {"2024-12-31", Ymd{2024, 12, 31}, Ymd{2024, 12, 31}},
    // Range ends.
    {"+262143-12-31", Ymd{262143, 12, 31}, Ymd{262143, 12, 31}},
    {"-262144-01-01", Ymd{-262144, 1, 1}, Ymd{-262144, 1, 1}},
    {"+262144-01-01", std::nullopt, kRange},
    {"-262145-12-31", std::nullopt, kRange},
    // The year must fit 32 bits, every run of digits 64 bits; both are met at the year.
    {"+12345678901-01-01", std::nullopt, kRange},
    {"+12345678901", std::nullopt, kRange},
    {"+2147483648-01-01", std::nullopt, kRange},
    {"-2147483649-01-01", std::nullopt, kRange},
    {"+99999999999999999999999-01-01", std::nullopt, kRange},
    {"-9223372036854775808", std::nullopt, kRange},
    // The range fault of the day comes after a trailing fault.
    {"2023-02-29x", std::nullopt, kTrailing},
};

// Adds nothing of its own; it only binds the parameter type for TEST_P.
class DateTextTest : public testing::TestWithParam<DateTextCase> {};

TEST_P(DateTextTest, PatternAndIsoForm) {
  const DateTextCase& c = GetParam();
  const std::optional<Date> pattern = parse_ymd_pattern(c.text);
  if (c.pattern) {
    // Stops the test here, as the lines below would otherwise read an empty optional.
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->year(), c.pattern->year);
    EXPECT_EQ(pattern->month(), c.pattern->month);
    EXPECT_EQ(pattern->day(), c.pattern->day);
  } else {
    EXPECT_FALSE(pattern.has_value());
  }

  const Result<Date, IsoDateFailure> iso = parse_iso_date(c.text);
  // get_if gives a null pointer when the case holds a failure kind, which selects the other
  // branch.
  if (const Ymd* ymd = std::get_if<Ymd>(&c.iso)) {
    ASSERT_TRUE(iso.ok()) << iso_date_failure_text(iso.error());
    EXPECT_EQ(iso->year(), ymd->year);
    EXPECT_EQ(iso->month(), ymd->month);
    EXPECT_EQ(iso->day(), ymd->day);
  } else {
    ASSERT_FALSE(iso.ok());
    // Compared by text so that a mismatch prints readable words. This is as strict as comparing
    // the kinds, because the four texts differ, as FourTexts checks.
    EXPECT_EQ(iso_date_failure_text(iso.error()),
              iso_date_failure_text(std::get<IsoDateFailure>(c.iso)));
  }
}

// Makes a separate test of each row, so one failing text does not hide the others.
INSTANTIATE_TEST_SUITE_P(Texts, DateTextTest, testing::ValuesIn(kDateTextCases));

TEST(IsoDateFailureText, FourTexts) {
  EXPECT_EQ(iso_date_failure_text(kEnd), "premature end of input");
  EXPECT_EQ(iso_date_failure_text(kInvalid), "input contains invalid characters");
  EXPECT_EQ(iso_date_failure_text(kTrailing), "trailing input");
  EXPECT_EQ(iso_date_failure_text(kRange), "input is out of range");
}

// Both end dates must be accepted, and the years just beyond them, 262144 and -262145, refused.
TEST(DateRange, EndsAndOrder) {
  EXPECT_EQ(min_date().year(), -262144);
  EXPECT_EQ(min_date().month(), 1u);
  EXPECT_EQ(min_date().day(), 1u);
  EXPECT_EQ(max_date().year(), 262143);
  EXPECT_EQ(max_date().month(), 12u);
  EXPECT_EQ(max_date().day(), 31u);
  EXPECT_EQ(from_ymd(-262144, 1, 1), min_date());
  EXPECT_EQ(from_ymd(262143, 12, 31), max_date());
  EXPECT_LT(min_date(), *from_ymd(-262144, 1, 2));
  EXPECT_LT(*from_ymd(262143, 12, 30), max_date());
  // The day falls from 31 to 1 here while the date rises, so this fails if days are compared
  // before months. The next line does the same for the year, across the step from -1 to 0.
  EXPECT_LT(*from_ymd(2024, 1, 31), *from_ymd(2024, 2, 1));
  EXPECT_LT(*from_ymd(-1, 12, 31), *from_ymd(0, 1, 1));
  EXPECT_FALSE(from_ymd(262144, 1, 1));
  EXPECT_FALSE(from_ymd(-262145, 12, 31));
}

// The year is padded to four digits, and its sign does not count: -1 becomes "-0001", which gives
// two dashes after the month. From 10000 on a plus sign is written, so 9999 and 10000 stand on
// either side of that change.
TEST(FormatDmy, YearWidthsAndSigns) {
  const struct {
    std::int64_t year, month, day;
    const char* text;
  } cases[] = {
      {2024, 1, 5, "05-01-2024"}, {5, 12, 31, "31-12-0005"},      {0, 1, 1, "01-01-0000"},
      {9999, 1, 1, "01-01-9999"}, {10000, 1, 1, "01-01-+10000"}, {-1, 1, 1, "01-01--0001"},
      {-262144, 1, 1, "01-01--262144"}, {262143, 12, 31, "31-12-+262143"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_dmy(*from_ymd(c.year, c.month, c.day)), c.text) << c.year;
  }
}

}  // namespace
}  // namespace kwm::date

namespace kwm::date {
namespace {

// The blanks are exactly the White_Space property of the Unicode data.
TEST(Blanks, MatchWhiteSpaceOfTheUnicodeData) {
  std::ifstream prop_list("/usr/share/unicode/PropList.txt");
  // The data file belongs to an optional system package, so its absence skips the test rather than
  // failing it.
  if (!prop_list) GTEST_SKIP() << "/usr/share/unicode/PropList.txt absent (package unicode-data)";
  std::set<char32_t> white_space;
  std::string line;
  while (std::getline(prop_list, line)) {
    const std::size_t semicolon = line.find(';');
    // Passes over comments, blank lines and lines without a field separator. After this semicolon
    // is a real position, which the search below relies on.
    if (line.empty() || line[0] == '#' || semicolon == std::string::npos) continue;
    // The name must follow "; " directly, so lines for Pattern_White_Space do not match.
    if (line.find("; White_Space", semicolon - 1) == std::string::npos) continue;
    // Cuts off the padding and the property name: "0009..000D    ; White_Space" leaves
    // "0009..000D", and a single character leaves just "0020".
    const std::string range = line.substr(0, line.find_first_of(" ;"));
    const std::size_t dots = range.find("..");
    // Without dots the count is npos, so substr takes the whole text and a single code point
    // becomes a range of one.
    const auto first = static_cast<char32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
    const auto last = dots == std::string::npos
                          ? first
                          : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
    // The last code point of a range belongs to it: 0009..000D adds five characters.
    for (char32_t c = first; c <= last; ++c) white_space.insert(c);
  }
  // Nothing found means that the file was not understood; stopping here gives one failure instead
  // of one for each real blank.
  ASSERT_FALSE(white_space.empty());
  // Runs over all code points, so it catches characters wrongly taken as blanks as well as missing
  // ones.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    EXPECT_EQ(is_blank(c), white_space.count(c) == 1) << std::hex << static_cast<unsigned long>(c);
  }
}

}  // namespace
}  // namespace kwm::date
