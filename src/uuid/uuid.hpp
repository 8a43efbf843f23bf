// 128-bit UUIDs: the standard text forms, the lower-case hyphenated output form and new random
// version-4 values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kwm::uuid {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const Uuid&, const Uuid&) = default;
};

// Accepts exactly four forms, hex digits in either case:
//   32 digits; the hyphenated 8-4-4-4-12 form (36 bytes); that form in braces (38 bytes);
//   "urn:uuid:" followed by that form (45 bytes).
// Anything else, blanks included, is refused.
std::optional<Uuid> parse(std::string_view text);

// The 36-character hyphenated form in lower case.
std::string format(const Uuid& uuid);

// Gives sixteen bytes the version 4 and the RFC 9562 variant bits.
Uuid v4_from_bytes(std::array<std::uint8_t, 16> bytes);

// A new random version-4 UUID from the operating system's random source. When the source fails
// the process ends at once with a fatal stop (exit status 101); no error returns.
Uuid new_v4();

}  // namespace kwm::uuid
