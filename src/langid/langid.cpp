#include "langid/langid.hpp"

#include "common/ascii.hpp"

namespace kwm::langid {

namespace {

using ascii::all_of;
using ascii::is_alpha;
using ascii::is_alphanumeric;
using ascii::is_digit;

// The first letter in upper case, the rest in lower case.
std::string title_case(std::string_view text) {
  std::string out = ascii::lower_case(text);
  if (!out.empty()) out[0] = ascii::to_upper(out[0]);
  return out;
}

// Four letters are left out because that length marks a script.
bool is_language_subtag(std::string_view s) {
  return ((s.size() >= 2 && s.size() <= 3) || (s.size() >= 5 && s.size() <= 8)) && all_of(s, is_alpha);
}

bool is_script_subtag(std::string_view s) { return s.size() == 4 && all_of(s, is_alpha); }

bool is_region_subtag(std::string_view s) {
  return (s.size() == 2 && all_of(s, is_alpha)) || (s.size() == 3 && all_of(s, is_digit));
}

bool is_variant_subtag(std::string_view s) {
  if (s.size() >= 5 && s.size() <= 8) return all_of(s, is_alphanumeric);
  return s.size() == 4 && is_digit(s[0]) && all_of(s, is_alphanumeric);
}

// Splits at "-" and "_"; empty pieces are kept so that they are reported as invalid.
class SubtagReader {
 public:
  explicit SubtagReader(std::string_view text) : rest_(text) {}
  // The end is a flag and not a test for empty rest_, because "en-" must still give an empty piece
  // after "en" so that the parser refuses it.
  bool done() const { return finished_; }
  std::string_view next() {
    const std::size_t end = rest_.find_first_of("-_");
    std::string_view piece = rest_.substr(0, end);
    if (end == std::string_view::npos) {
      finished_ = true;
      rest_ = {};
    } else {
      rest_.remove_prefix(end + 1);
    }
    return piece;
  }

 private:
  std::string_view rest_;
  bool finished_ = false;
};

}  // namespace

// Empty script and region are skipped, so no doubled "-" can arise from them.
std::string LanguageIdentifier::to_string() const {
  std::string out = language;
  for (const std::string* part : {&script, &region}) {
    if (!part->empty()) {
      out += '-';
      out += *part;
    }
  }
  for (const std::string& variant : variants) {
    out += '-';
    out += variant;
  }
  return out;
}

bool LanguageIdError::message(Sink& sink) const {
  switch (kind_) {
    case LanguageIdErrorKind::InvalidLanguage:
      return sink.write("Parser error: The given language subtag is invalid");
    case LanguageIdErrorKind::InvalidSubtag:
      return sink.write("Parser error: Invalid subtag");
    case LanguageIdErrorKind::Unknown:
      break;
  }
  // Reached for Unknown, and for a value that is none of the enumerators.
  return sink.write("Unknown error");
}

const ChainError* LanguageIdError::source() const { return nullptr; }

Result<LanguageIdentifier, LanguageIdError> parse_language_identifier(std::string_view text) {
  SubtagReader reader(text);
  const std::string_view language = reader.next();
  if (!is_language_subtag(language)) return fail(LanguageIdError(LanguageIdErrorKind::InvalidLanguage));

  LanguageIdentifier id;
  id.language = ascii::lower_case(language);

  // Script, region and variants may each appear only in this order.
  enum class Stage { Script, Region, Variant } stage = Stage::Script;
  while (!reader.done()) {
    const std::string_view subtag = reader.next();
    if (stage == Stage::Script && is_script_subtag(subtag)) {
      id.script = title_case(subtag);
      stage = Stage::Region;
    } else if (stage != Stage::Variant && is_region_subtag(subtag)) {
      id.region = ascii::upper_case(subtag);
      stage = Stage::Variant;
    } else if (is_variant_subtag(subtag)) {
      id.variants.push_back(ascii::lower_case(subtag));
      stage = Stage::Variant;
    } else {
      return fail(LanguageIdError(LanguageIdErrorKind::InvalidSubtag));
    }
  }
  return id;
}

}  // namespace kwm::langid
