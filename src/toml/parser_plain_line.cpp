// A shortcut for the most common line of a large section: `bare_key = digits` and a line feed,
// read in one go, eight digits at a time. It takes only lines whose outcome it knows: up to 18
// digits without a leading zero, and a key that needs no lookup now (see append_without_lookup).
// Anything else leaves the cursor where it was, and the general path reads the line, so both
// always agree; no failure is reported from here.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/ascii.hpp"
#include "toml/parser_internal.hpp"
#include "toml/scan.hpp"
#include "toml/toml.hpp"

namespace kwm::toml {

namespace {

constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The number written by eight digit values (0 to 9, most significant in the lowest byte).
std::uint64_t eight_digits(std::uint64_t values) {
  values = (values * 10) + (values >> 8);
  values = (((values & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
            (((values >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >> 32;
  return values & 0xFFFFFFFFULL;
}

}  // namespace

bool Parser::plain_integer_line() {
  const char* const key = p_;
  const char* const key_end = key + scan::bare_key_length(key, end_);
  const char* r = key_end;
  while (r != end_ && (*r == ' ' || *r == '\t')) ++r;
  if (r == end_ || *r != '=') return false;
  ++r;
  while (r != end_ && (*r == ' ' || *r == '\t')) ++r;
  const char* const number = r;
  std::uint64_t magnitude = 0;
  // Up to eight digits at a time while eight bytes are left to read.
  while (end_ - r >= 8) {
    std::uint64_t word;
    std::memcpy(&word, r, 8);
    const std::uint64_t values = word - 0x3030303030303030ULL;
    const std::uint64_t non_digits = (values | (values + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
    const unsigned count = non_digits == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(non_digits)) / 8;
    if (count == 0) break;
    magnitude = magnitude * kPowersOfTen[count] + eight_digits(count == 8 ? values : values << (8 * (8 - count)));
    r += count;
    if (count < 8 || r - number > 18) break;
  }
  while (r != end_ && ascii::is_digit(*r) && r - number <= 18) {
    magnitude = magnitude * 10 + static_cast<unsigned>(*r - '0');
    ++r;
  }
  const std::ptrdiff_t digits = r - number;
  if (digits == 0 || digits > 18 || (*number == '0' && digits > 1)) return false;
  const char* const number_end = r;
  while (r != end_ && (*r == ' ' || *r == '\t')) ++r;
  if (r != end_) {
    if (*r != '\n') return false;
    ++r;
  }
  Entry entry{std::string(key, key_end), Span{offset(key), offset(key_end)},
              Value::integer_at(static_cast<std::int64_t>(magnitude), offset(number), offset(number_end))};
  if (!append_without_lookup(*section_, entry)) return false;
  value_ends_line(offset(number_end));
  p_ = r;
  return true;
}

}  // namespace kwm::toml
