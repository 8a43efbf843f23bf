// Fluent bundles: messages and terms of one language, and the formatting of their patterns.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "fluent/syntax.hpp"

namespace kwm::fluent {

// A number as the formatter shows it: a canonical decimal text ("-12", "3.50").
class Number {
 public:
  static Number from_integer(std::int64_t value);
  // Shortest round-trip decimal form, padded to at least minimum_fraction_digits (at most 20).
  // NaN and the infinities show as "NaN", "Infinity" and "-Infinity".
  static Number from_double(double value, int minimum_fraction_digits = 0);
  // A number literal of an FTL text: leading zeros of the integer part dropped, the fraction
  // digits kept as written.
  static Number from_literal(std::string_view raw);

  const std::string& text() const { return text_; }
  double value() const;

 private:
  std::string text_;
};

using Value = std::variant<std::string, Number>;
using Args = std::map<std::string, Value, std::less<>>;

// What went wrong while formatting; the formatter still returns its best text.
struct FormatError {
  enum class Kind : std::uint8_t {
    UnknownMessage,    // id
    UnknownAttribute,  // id of the message, attribute
    UnknownTerm,       // id of the term (without "-")
    UnknownTermAttribute,
    UnknownVariable,   // id
    UnknownFunction,   // id
    NoValue,           // id of a message that has only attributes
    Cyclic,            // id of the message or term reached again while it was formatted
    TooDeep,           // references nested deeper than the formatter follows
    TooManyPlaceables, // the pattern expands to more placeables than the formatter resolves
  };
  Kind kind = Kind::UnknownMessage;
  std::string id;
  std::optional<std::string> attribute;
};

// The errors in a multi-line debug form: "[\n", each error indented by four blanks per level
// and followed by ",\n", then "]".
std::string describe_format_errors(const std::vector<FormatError>& errors);

// An id conflict met while a resource was added.
struct BundleError {
  enum class EntryKind : std::uint8_t { Message, Term } kind = EntryKind::Message;
  std::string id;  // for a term without the leading "-"
};

// Limits that keep formatting bounded on any resource.
inline constexpr std::size_t kMaxReferenceDepth = 32;
inline constexpr std::size_t kMaxPlaceables = 100;

class Bundle {
 public:
  explicit Bundle(std::vector<std::string> locales);

  const std::vector<std::string>& locales() const { return locales_; }
  // Placeable isolation wraps each placeable of a multi-element pattern in U+2068 / U+2069.
  void set_use_isolating(bool use_isolating) { use_isolating_ = use_isolating; }
  bool use_isolating() const { return use_isolating_; }

  // Keeps the resource and registers each message and term id not yet registered; an id that
  // is already there keeps its first definition and is reported.
  std::vector<BundleError> add_resource(Resource resource);

  std::size_t resource_count() const { return resources_.size(); }
  bool has_message(std::string_view id) const { return find_message(id) != nullptr; }
  const Message* find_message(std::string_view id) const;
  const Term* find_term(std::string_view id) const;  // id without the leading "-"

  // Formats a pattern of one of this bundle's messages or terms.
  std::string format_pattern(const Pattern& pattern, const Args* args,
                             std::vector<FormatError>& errors) const;

 private:
  struct EntryRef {
    std::size_t resource = 0;
    std::size_t entry = 0;
  };
  const Entry* entry_at(const EntryRef& ref) const;

  std::vector<std::string> locales_;
  bool use_isolating_ = true;
  std::vector<std::unique_ptr<const Resource>> resources_;
  // Messages under their id, terms under "-" and their id: identifiers never start with "-".
  std::unordered_map<std::string, EntryRef> entries_;
};

}  // namespace kwm::fluent
