// Unicode BCP 47 language identifiers: language, optional script, region and variants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/result.hpp"

namespace kwm::langid {

struct LanguageIdentifier {
  std::string language;               // lower case, 2-3 or 5-8 letters
  std::string script;                 // "" or title case, 4 letters
  std::string region;                 // "" or upper case, 2 letters or 3 digits
  std::vector<std::string> variants;  // lower case, in the order written

  // The canonical form: the subtags joined by "-".
  std::string to_string() const;

  friend bool operator==(const LanguageIdentifier&, const LanguageIdentifier&) = default;
};

enum class LanguageIdErrorKind : std::uint8_t {
  InvalidLanguage = 0,  // the first (language) subtag is invalid
  InvalidSubtag = 1,    // a later subtag is invalid or out of place
  Unknown = 2,
};

class LanguageIdError final : public kwm::ChainError {
 public:
  explicit LanguageIdError(LanguageIdErrorKind kind) : kind_(kind) {}
  LanguageIdErrorKind kind() const { return kind_; }
  bool message(Sink& sink) const override;
  const ChainError* source() const override;

 private:
  LanguageIdErrorKind kind_;
};

// Parses a language identifier whose subtags are separated by "-" or "_", in any letter case.
Result<LanguageIdentifier, LanguageIdError> parse_language_identifier(std::string_view text);

}  // namespace kwm::langid
