#include "uuid/uuid.hpp"

#include "common/ascii.hpp"
#include "common/output.hpp"
#include "uuid/random_internal.hpp"

namespace kwm::uuid {

namespace {

int hex_value(char c) { return ascii::is_hex_digit(c) ? ascii::hex_digit_value(c) : -1; }

// Exactly 32 hex digits, read two per byte.
std::optional<Uuid> parse_digits(std::string_view digits) {
  // Reads 32 characters without checking the length, so callers must supply that many.
  Uuid uuid;
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = hex_value(digits[2 * i]);
    const int low = hex_value(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Two digits give at most 15 * 16 + 15 = 255, which fits the byte.
    uuid.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return uuid;
}

// The 36-byte form: hyphens at offsets 8, 13, 18 and 23, hex digits everywhere else.
std::optional<Uuid> parse_hyphenated(std::string_view text) {
  std::string digits;
  digits.reserve(32);
  // The text must be 36 bytes long: less the four hyphen places, that leaves the 32 digits the
  // reader needs. A misplaced hyphen is copied as a digit and refused there.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place) {
      if (text[i] != '-') return std::nullopt;
    } else {
      digits += text[i];
    }
  }
  return parse_digits(digits);
}

}  // namespace

std::optional<Uuid> parse(std::string_view text) {
  switch (text.size()) {
    case 32:
      return parse_digits(text);
    case 36:
      return parse_hyphenated(text);
    case 38:
      if (text.front() != '{' || text.back() != '}') return std::nullopt;
      return parse_hyphenated(text.substr(1, 36));
    case 45:
      if (!text.starts_with("urn:uuid:")) return std::nullopt;
      // The prefix is nine bytes, which leaves 36 of the 45. It is compared exactly, so an
      // upper-case prefix is refused.
      return parse_hyphenated(text.substr(9));
    default:
      return std::nullopt;
  }
}

std::string format(const Uuid& uuid) {
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += ascii::kLowerHexDigits[uuid.bytes[i] >> 4];
    text += ascii::kLowerHexDigits[uuid.bytes[i] & 0x0F];
  }
  return text;
}

Uuid v4_from_bytes(std::array<std::uint8_t, 16> bytes) {
  // The high half of byte 6 becomes 4 and the top two bits of byte 8 become 10; an input of FF in
  // both gives 4F and BF. The other 122 bits stay as given.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return Uuid{bytes};
}

namespace {

Result<Uuid, RandomFailure> try_new_v4(RandomSource& source) {
  std::array<std::uint8_t, 16> bytes{};
  Status<RandomFailure> filled = source.fill(bytes);
  // On failure the buffer may be partly filled, so it is dropped and no UUID is built from it.
  if (!filled) return fail(filled.error());
  return v4_from_bytes(bytes);
}

}  // namespace

Uuid new_v4() {
  Result<Uuid, RandomFailure> uuid = try_new_v4(current_random_source());
  if (!uuid) {
    fatal_stop("uuid::new_v4",
               "could not retrieve random bytes for uuid: " + random_failure_text(uuid.error()));
  }
  // Relies on fatal_stop not returning, since there is no value to take after a failure.
  return uuid.value();
}

}  // namespace kwm::uuid
