// The generated code point tables behind properties.hpp; ranges sorted, disjoint, inclusive.
#pragma once

#include <cstddef>

namespace kwm::unicode::tables {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

extern const CodePointRange grapheme_extend[];
extern const std::size_t grapheme_extend_size;
extern const CodePointRange non_printing[];
extern const std::size_t non_printing_size;

}  // namespace kwm::unicode::tables
