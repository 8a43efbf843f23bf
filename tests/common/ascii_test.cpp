/*
 * Checks the byte helpers against the C library, then the text helpers built over whole strings
 * against tables of expected results. The tables lean on bytes next to the letter ranges, on UTF-8
 * text and on embedded NULs, since only the 52 ASCII letters may change or match across case. The
 * tests share no state except the process locale, which the first one sets.
 */
#include "common/ascii.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kwm::ascii {
namespace {

// The C library in the "C" locale is the reference: every byte value, each class and case.
TEST(Ascii, EveryByteAgreesWithTheCLocale) {
  // The is* and to* functions follow the current locale, so without this the reference could count
  // bytes above 127 as letters.
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  // The counter is an int because the C functions take a value in the unsigned char range, and a
  // plain char may be negative.
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char c = static_cast<char>(byte);
    EXPECT_EQ(is_upper(c), std::isupper(byte) != 0);
    EXPECT_EQ(is_lower(c), std::islower(byte) != 0);
    EXPECT_EQ(is_alpha(c), std::isalpha(byte) != 0);
    EXPECT_EQ(is_digit(c), std::isdigit(byte) != 0);
    EXPECT_EQ(is_alphanumeric(c), std::isalnum(byte) != 0);
    EXPECT_EQ(is_hex_digit(c), std::isxdigit(byte) != 0);
    // Where char is signed, byte 0xC4 comes back as -60; the cast makes it 196 again, as
    // std::tolower returns it.
    EXPECT_EQ(static_cast<unsigned char>(to_lower(c)), std::tolower(byte));
    EXPECT_EQ(static_cast<unsigned char>(to_upper(c)), std::toupper(byte));
    if (is_hex_digit(c)) {
      EXPECT_EQ(hex_digit_value(c), std::strtol(std::string(1, c).c_str(), nullptr, 16));
    }
  }
  // The opposite direction: entry 10 of the table is 'a' and must read back as 10.
  for (int value = 0; value < 16; ++value) EXPECT_EQ(hex_digit_value(kLowerHexDigits[value]), value);
}

TEST(Ascii, TextCaseKeepsEveryOtherByte) {
  const struct {
    std::string_view text;
    std::string_view lower;
    std::string_view upper;
  } cases[] = {
      {"", "", ""},
      {"Kwm-Server_2 @[`{", "kwm-server_2 @[`{", "KWM-SERVER_2 @[`{"},
      {"straße Ärger", "straße Ärger", "STRAßE ÄRGER"},
      {"сервер Сервер", "сервер Сервер", "сервер Сервер"},
      {std::string_view("a\0Z", 3), std::string_view("a\0z", 3), std::string_view("A\0Z", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(lower_case(c.text), c.lower);
    EXPECT_EQ(upper_case(c.text), c.upper);
    std::string lowered(c.text);
    lower_in_place(lowered);
    EXPECT_EQ(lowered, c.lower);
    std::string uppered(c.text);
    upper_in_place(uppered);
    EXPECT_EQ(uppered, c.upper);
  }
}

TEST(Ascii, EqualsIgnoringCase) {
  const struct {
    std::string_view a;
    std::string_view b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"posix", "POSIX", true},
      {"PoSiX", "pOsIx", true},
      {"C", "c", true},
      {"posix", "posi", false},
      {"c", "", false},
      // Bytes one case bit apart that are no letters.
      {"[", "{", false},
      {"@", "`", false},
      {"^", "~", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é
      {std::string_view("a\0", 2), std::string_view("A\0", 2), true},
      {std::string_view("a\0", 2), "A ", false},
  };
  // Both orders are tried, so a shorter text is met on either side.
  for (const auto& c : cases) {
    EXPECT_EQ(equals_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(equals_ignoring_case(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(Ascii, AllOf) {
  EXPECT_TRUE(all_of("", is_digit));
  EXPECT_TRUE(all_of("0123456789", is_digit));
  EXPECT_FALSE(all_of("12a", is_digit));
  EXPECT_FALSE(all_of("a12", is_digit));
  EXPECT_TRUE(all_of("aZ09", is_alphanumeric));
  EXPECT_FALSE(all_of("aZ-09", is_alphanumeric));
  EXPECT_FALSE(all_of(std::string_view("ab\0", 3), is_alpha));
  // Forces both helpers to stay usable in constant expressions.
  static_assert(all_of("DEADbeef", is_hex_digit) && !all_of("DEADbeeg", is_hex_digit));
}

}  // namespace
}  // namespace kwm::ascii
