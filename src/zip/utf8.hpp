// UTF-8 validity of a byte sequence.
#pragma once

#include <string_view>

namespace kwm::zip::detail {

// True when bytes is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

}  // namespace kwm::zip::detail
