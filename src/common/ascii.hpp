// ASCII character classes and case changes, independent of the C library's locale. Only the
// bytes A..Z and a..z change case; every other byte, UTF-8 sequences included, stays as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kwm::ascii {

constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_alpha(char c) { return is_upper(c) || is_lower(c); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_alphanumeric(char c) { return is_alpha(c) || is_digit(c); }
constexpr bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a hexadecimal digit (0 to 15); c must be one.
constexpr int hex_digit_value(char c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// The digits of lower-case hexadecimal, by value.
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

constexpr char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// True when every byte of text has the class (and so for the empty text).
constexpr bool all_of(std::string_view text, bool (*has_class)(char)) {
  for (const char c : text) {
    if (!has_class(c)) return false;
  }
  return true;
}

// Equal byte for byte once both sides are in lower case.
constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

inline void lower_in_place(std::string& text) {
  for (char& c : text) c = to_lower(c);
}

inline void upper_in_place(std::string& text) {
  for (char& c : text) c = to_upper(c);
}

inline std::string lower_case(std::string_view text) {
  std::string lower(text);
  lower_in_place(lower);
  return lower;
}

inline std::string upper_case(std::string_view text) {
  std::string upper(text);
  upper_in_place(upper);
  return upper;
}

}  // namespace kwm::ascii
