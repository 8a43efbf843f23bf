/*
 * Runs a table of short byte strings through the UTF-8 check and compares each verdict with the
 * expected one.
 */
#include <gtest/gtest.h>

#include <string>

#include "zip/utf8.hpp"

namespace {

struct Utf8Case {
  const char* label;
  std::string bytes;
  bool valid;
};

TEST(Utf8, AcceptsWellFormedAndRefusesEverythingElse) {
  // Several cases sit on either side of a limit: F4 8F BF BF is U+10FFFF, the last code point, and
  // F4 90 80 80 would be the next. In new cases, split the literal if a hex digit follows a \x
  // escape, which would otherwise absorb it.
  const Utf8Case cases[] = {
      {"empty", "", true},
      {"ascii longer than a word", "0123456789abcdefghij", true},
      {"two bytes", "\xC3\xBC", true},
      {"three bytes", "\xE2\x82\xAC", true},
      {"four bytes, highest", "\xF4\x8F\xBF\xBF", true},
      {"non-ascii after eight ascii", "abcdefgh\xC3\xBC", true},
      {"lone latin-1 byte", "J\xFCrgen", false},
      {"lone continuation", "\x80", false},
      {"overlong two bytes", "\xC0\x80", false},
      {"overlong three bytes", "\xE0\x80\x80", false},
      {"overlong four bytes", "\xF0\x80\x80\x80", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead F5", "\xF5\x80\x80\x80", false},
      {"cut at the end", "abc\xE2\x82", false},
      {"bad third byte", "\xE2\x82\x41", false},
  };
  for (const Utf8Case& c : cases) EXPECT_EQ(kwm::zip::detail::is_valid_utf8(c.bytes), c.valid) << c.label;
}

}  // namespace
