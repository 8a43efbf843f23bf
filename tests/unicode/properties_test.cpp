#include "unicode/properties.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kwm::unicode {
namespace {

struct PropertyCase {
  char32_t code_point;
  bool grapheme_extend;
  bool printable;
};

TEST(UnicodeProperties, SampleCodePoints) {
  const PropertyCase cases[] = {
      {U'a', false, true},
      {U' ', false, true},        // the one space separator that prints
      {0x00, false, false},       // Cc
      {0x1F, false, false},
      {0x7F, false, false},
      {0x9F, false, false},
      {0xA0, false, false},       // Zs
      {0xAD, false, false},       // Cf soft hyphen
      {0xE9, false, true},        // é
      {0x0301, true, true},       // combining acute accent: Mn
      {0x0488, true, true},       // Me
      {0x200C, true, false},      // zero width non-joiner: Other_Grapheme_Extend and Cf
      {0x200B, false, false},     // zero width space: Cf
      {0x2028, false, false},     // Zl
      {0x2029, false, false},     // Zp
      {0x3000, false, false},     // Zs
      {0x0378, false, false},     // unassigned
      {0xD800, false, false},     // Cs
      {0xE000, false, false},     // Co
      {0xFDD0, false, false},     // noncharacter, unassigned
      {0xFEFF, false, false},     // byte order mark: Cf
      {0xFFFD, false, true},
      {0x4E00, false, true},      // inside a First/Last range
      {0x9FFF, false, true},
      {0x1F600, false, true},     // emoji
      {0xE0100, true, true},      // variation selector 17
      {0x10FFFF, false, false},   // Co
      {0x110000, false, false},   // not a code point
  };
  for (const PropertyCase& c : cases) {
    EXPECT_EQ(is_grapheme_extend(c.code_point), c.grapheme_extend) << std::hex << static_cast<unsigned long>(c.code_point);
    EXPECT_EQ(is_printable(c.code_point), c.printable) << std::hex << static_cast<unsigned long>(c.code_point);
  }
}

struct DecodeCase {
  std::string bytes;
  char32_t code_point;
  std::size_t length;
  bool valid;
};

TEST(Utf8Decode, WellFormedAndIllFormed) {
  const DecodeCase cases[] = {
      {"A", U'A', 1, true},
      {"\xc3\xa9", 0xE9, 2, true},
      {"\xe2\x82\xac", 0x20AC, 3, true},
      {"\xf0\x9f\x98\x80", 0x1F600, 4, true},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4, true},
      {"\x80", 0xFFFD, 1, false},            // lone continuation byte
      {"\xc0\xaf", 0xFFFD, 1, false},        // overlong
      {"\xe0\x80\xaf", 0xFFFD, 1, false},    // overlong
      {"\xed\xa0\x80", 0xFFFD, 1, false},    // surrogate
      {"\xf4\x90\x80\x80", 0xFFFD, 1, false},  // past U+10FFFF
      {"\xe2\x82", 0xFFFD, 1, false},        // cut short
      {"\xc3(", 0xFFFD, 1, false},
      {"\xff", 0xFFFD, 1, false},
  };
  for (const DecodeCase& c : cases) {
    const Decoded decoded = decode_utf8(c.bytes, 0);
    EXPECT_EQ(decoded.code_point, c.code_point) << c.bytes;
    EXPECT_EQ(decoded.length, c.length) << c.bytes;
    EXPECT_EQ(decoded.valid, c.valid) << c.bytes;
  }
}

}  // namespace
}  // namespace kwm::unicode
