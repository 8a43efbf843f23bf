#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "unicode/properties.hpp"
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

// The checker against the encoder: every scalar value's encoding is accepted and decodes back to
// it, and whatever is accepted encodes back to the same bytes, which leaves no room for overlong
// forms, surrogates or values above U+10FFFF.
TEST(Utf8, AcceptsExactlyTheEncodingsOfScalarValues) {
  using kwm::unicode::Decoded;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string bytes;
    kwm::unicode::append_utf8(bytes, c);
    const Decoded decoded = kwm::unicode::decode_utf8(bytes, 0);
    if (!decoded.valid || decoded.code_point != c || decoded.length != bytes.size() ||
        !kwm::unicode::is_valid_utf8(bytes)) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
      break;
    }
  }
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned second = 0; second <= 0xFF; ++second) {
      const std::string bytes{static_cast<char>(lead), static_cast<char>(second), '\x80', '\x80'};
      const Decoded decoded = kwm::unicode::decode_utf8(bytes, 0);
      const std::string_view sequence = std::string_view(bytes).substr(0, decoded.length);
      std::string again;
      if (decoded.valid) kwm::unicode::append_utf8(again, decoded.code_point);
      EXPECT_TRUE(!decoded.valid || again == sequence) << std::hex << lead << ' ' << second;
      EXPECT_EQ(kwm::unicode::is_valid_utf8(sequence), decoded.valid) << std::hex << lead << ' ' << second;
    }
  }
}

}  // namespace
