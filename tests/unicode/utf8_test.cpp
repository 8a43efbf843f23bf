/*
 * Checks the two ways of dealing with bytes that may not be UTF-8: a yes or no answer, and a
 * conversion that always yields text by putting replacement characters where the input is broken.
 * Both are run over tables of byte strings that share the same kinds of error, such as overlong
 * forms, surrogates and cut sequences.
 */
#include <gtest/gtest.h>

#include <string>

#include "unicode/utf8.hpp"

namespace {

struct Utf8Case {
  const char* label;
  std::string bytes;
  bool valid;
};

TEST(Utf8, AcceptsWellFormedAndRefusesEverythingElse) {
  // The long ASCII entries matter to a check that takes several bytes at once: a non-ASCII
  // character right after eight plain bytes must still be examined.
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
  for (const Utf8Case& c : cases) EXPECT_EQ(kwm::unicode::is_valid_utf8(c.bytes), c.valid) << c.label;
}

// A sequence that began well and was cut counts as one error, so E2 82 gives one replacement. In
// E0 80 AF the second byte cannot follow the first, so each of the three bytes gives its own.
// Reading resumes at the byte that broke the sequence, which keeps a good character after it.
TEST(Utf8, LossyConversionReplacesEachMaximalSubpart) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // U+FFFD, the replacement character, in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  // Literals such as "\xFF" "b" are split because a hex escape would otherwise take the b as
  // another digit.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\xD0\xBF\xD1\x80\xD0\xB8", "\xD0\xBF\xD1\x80\xD0\xB8"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\x80\x80", r + r},                              // lone continuation bytes, one each
      {"\xC0\xAF", r + r},                              // overlong lead byte
      {"\xE0\x80\xAF", r + r + r},                      // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},                      // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},              // above U+10FFFF
      {"\xF5\x80", r + r},
      {"\xE2\x82", r},                                  // truncated sequence at the end: one
      {"\xE2\x82" "a", r + "a"},                        // truncated sequence before ASCII
      {"\xF0\x9F\x98" "\xF0\x9F\x98\x80", r + "\xF0\x9F\x98\x80"},
      {"\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC"},
      {"\xC3", r},
  };
  for (const Case& c : cases) EXPECT_EQ(kwm::unicode::to_utf8_lossy(c.bytes), c.text) << c.text;
}

}  // namespace
