// Well-formedness of UTF-8 byte sequences.
#pragma once

#include <string>
#include <string_view>

namespace kwm::unicode {

// True when bytes is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The text with every ill-formed sequence replaced by U+FFFD, one per maximal subpart.
std::string to_utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a code point; a surrogate or a value above U+10FFFF becomes U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace kwm::unicode
