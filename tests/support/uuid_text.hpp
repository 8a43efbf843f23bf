// Checks of identifier texts shared by the tests.
#pragma once

#include <string>

namespace kwm::test_support {

// The lower-case hyphenated form of a version-4 UUID: 8-4-4-4-12 hex digits, the third group
// starting with 4, the fourth with 8, 9, a or b.
inline bool is_version4_text(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return text[14] == '4' && (text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b');
}

}  // namespace kwm::test_support
