/*
 * Stores Fluent resources, finds their messages and terms by id, and turns patterns into text.
 * Each format_pattern call makes a fresh Resolver, which walks the pattern and resolves its
 * placeables recursively into Resolved values. The recursion shares one stack of active patterns,
 * one placeable counter and one term scope, so the cycle, depth and placeable checks hold across
 * references. Problems are appended to the caller's error list while formatting goes on, usually
 * with a fallback in braces; passing the placeable limit stops it instead.
 */
#include "fluent/bundle.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "fluent/plural.hpp"

namespace kwm::fluent {
namespace {

constexpr std::string_view kFirstStrongIsolate = "\xE2\x81\xA8";  // U+2068
constexpr std::string_view kPopDirectionalIsolate = "\xE2\x81\xA9";  // U+2069

void append_debug_string(std::string& out, std::string_view text) {
  out.push_back('"');
  append_escaped(out, text, '"');
  out.push_back('"');
}

std::string_view format_error_name(FormatError::Kind kind) {
  switch (kind) {
    case FormatError::Kind::UnknownMessage: return "UnknownMessage";
    case FormatError::Kind::UnknownAttribute: return "UnknownAttribute";
    case FormatError::Kind::UnknownTerm: return "UnknownTerm";
    case FormatError::Kind::UnknownTermAttribute: return "UnknownTermAttribute";
    case FormatError::Kind::UnknownVariable: return "UnknownVariable";
    case FormatError::Kind::UnknownFunction: return "UnknownFunction";
    case FormatError::Kind::NoValue: return "NoValue";
    case FormatError::Kind::Cyclic: return "Cyclic";
    case FormatError::Kind::TooDeep: return "TooDeep";
    case FormatError::Kind::TooManyPlaceables: return "TooManyPlaceables";
  }
  return "Unknown";
}

// A resolved expression: text, a number, or nothing (shown as "{" fallback "}").
struct Resolved {
  enum class Kind : std::uint8_t { Text, Number, None } kind = Kind::None;
  std::string text;  // the text, or the fallback of None
  std::optional<Number> number;

  static Resolved of_text(std::string text) { return {Kind::Text, std::move(text), std::nullopt}; }
  static Resolved of_number(Number number) { return {Kind::Number, {}, std::move(number)}; }
  static Resolved none(std::string fallback) { return {Kind::None, std::move(fallback), std::nullopt}; }

  void append_to(std::string& out) const {
    switch (kind) {
      case Kind::Text: out += text; break;
      case Kind::Number: out += number->text(); break;
      case Kind::None:
        out.push_back('{');
        out += text;
        out.push_back('}');
        break;
    }
  }
};

// Serves one format call: the placeable counter and the abort flag are never reset. It keeps
// references to the bundle and the error list and a pointer to the arguments, so all of them must
// outlive it.
class Resolver {
 public:
  Resolver(const Bundle& bundle, const Args* args, std::vector<FormatError>& errors)
      : bundle_(bundle), args_(args), errors_(errors) {}

  std::string format(const Pattern& pattern) {
    std::string out;
    // The outermost pattern goes on the stack too, so a reference leading back to it is found as a
    // cycle.
    active_.push_back(&pattern);
    resolve_pattern(pattern, out);
    active_.pop_back();
    return out;
  }

 private:
  void report(FormatError::Kind kind, std::string id = {},
              std::optional<std::string> attribute = std::nullopt) {
    errors_.push_back(FormatError{kind, std::move(id), std::move(attribute)});
  }

  void resolve_pattern(const Pattern& pattern, std::string& out) {
    // Decided for each pattern by itself. A pattern made of a single placeable adds no marks, but
    // its text still gets them when a longer pattern refers to it.
    const bool isolate = bundle_.use_isolating() && pattern.elements.size() > 1;
    for (const PatternElement& element : pattern.elements) {
      if (aborted_) return;
      if (const auto* text = std::get_if<TextElement>(&element)) {
        out += text->value;
        continue;
      }
      // Counts over the whole call, including referenced patterns and chosen variants. The 100th
      // placeable is still resolved; the 101st stops everything.
      if (++placeables_ > kMaxPlaceables) {
        report(FormatError::Kind::TooManyPlaceables);
        aborted_ = true;
        return;
      }
      const Resolved value = resolve(*std::get<Placeable>(element).expression);
      // The limit was passed somewhere inside this placeable, so its partial value is dropped.
      // Each enclosing pattern does the same, and the caller gets the outermost text up to this
      // point.
      if (aborted_) return;
      if (isolate) out += kFirstStrongIsolate;
      value.append_to(out);
      if (isolate) out += kPopDirectionalIsolate;
    }
  }

  // Formats the pattern of a referenced message or term, guarding against cycles and depth.
  Resolved resolve_reference(const Pattern& pattern, const std::string& fallback) {
    // Compares addresses, not ids. A message may therefore refer to its own attribute, which is a
    // different pattern, while a pattern that reaches itself again yields its fallback.
    if (std::find(active_.begin(), active_.end(), &pattern) != active_.end()) {
      report(FormatError::Kind::Cyclic, fallback);
      return Resolved::none(fallback);
    }
    // The outermost pattern counts as one level, so at most 31 references can be open inside it.
    if (active_.size() >= kMaxReferenceDepth) {
      report(FormatError::Kind::TooDeep, fallback);
      return Resolved::none(fallback);
    }
    active_.push_back(&pattern);
    std::string out;
    resolve_pattern(pattern, out);
    active_.pop_back();
    return Resolved::of_text(std::move(out));
  }

  static const Pattern* find_attribute(const std::vector<Attribute>& attributes,
                                       std::string_view id) {
    for (const Attribute& attribute : attributes) {
      if (attribute.id == id) return &attribute.value;
    }
    return nullptr;
  }

  Resolved resolve(const Expression& expression) {
    return std::visit([this](const auto& node) { return resolve_node(node); }, expression.value);
  }

  Resolved resolve_node(const StringLiteral& node) { return Resolved::of_text(node.value); }

  Resolved resolve_node(const NumberLiteral& node) {
    return Resolved::of_number(Number::from_literal(node.raw));
  }

  Resolved resolve_node(const VariableReference& node) {
    // Inside a term only its own arguments are visible, and a missing one is no error.
    const Args* scope = in_term_ ? term_args_ : args_;
    // A null scope acts like an empty one: each variable falls through to its fallback.
    if (scope != nullptr) {
      if (const auto found = scope->find(node.id); found != scope->end()) {
        if (const auto* text = std::get_if<std::string>(&found->second)) {
          return Resolved::of_text(*text);
        }
        return Resolved::of_number(std::get<Number>(found->second));
      }
    }
    if (!in_term_) report(FormatError::Kind::UnknownVariable, node.id);
    // Shown as "{$name}" when placed in text; as a selector it leads to the default variant.
    return Resolved::none("$" + node.id);
  }

  Resolved resolve_node(const MessageReference& node) {
    std::string fallback = node.id;
    if (node.attribute) fallback += "." + *node.attribute;
    const Message* message = bundle_.find_message(node.id);
    if (message == nullptr) {
      report(FormatError::Kind::UnknownMessage, node.id);
      return Resolved::none(std::move(fallback));
    }
    if (node.attribute) {
      const Pattern* attribute = find_attribute(message->attributes, *node.attribute);
      if (attribute == nullptr) {
        report(FormatError::Kind::UnknownAttribute, node.id, *node.attribute);
        return Resolved::none(std::move(fallback));
      }
      return resolve_reference(*attribute, fallback);
    }
    // A message may consist of attributes alone; referring to it without naming one gives nothing
    // to format.
    if (!message->value) {
      report(FormatError::Kind::NoValue, node.id);
      return Resolved::none(std::move(fallback));
    }
    return resolve_reference(*message->value, fallback);
  }

  Resolved resolve_node(const TermReference& node) {
    std::string fallback = "-" + node.id;
    if (node.attribute) fallback += "." + *node.attribute;
    const Term* term = bundle_.find_term(node.id);
    if (term == nullptr) {
      report(FormatError::Kind::UnknownTerm, node.id);
      return Resolved::none(std::move(fallback));
    }
    const Pattern* pattern = &term->value;
    if (node.attribute) {
      pattern = find_attribute(term->attributes, *node.attribute);
      if (pattern == nullptr) {
        report(FormatError::Kind::UnknownTermAttribute, node.id, *node.attribute);
        return Resolved::none(std::move(fallback));
      }
    }
    // A term sees only the named arguments of its reference.
    Args local;
    // Positional arguments are not read. Without an argument list the scope stays empty, so the
    // caller's variables do not leak into the term. If a name is repeated, the last value wins.
    if (node.arguments) {
      for (const NamedArgument& argument : node.arguments->named) {
        if (const auto* text = std::get_if<StringLiteral>(&argument.value)) {
          local.insert_or_assign(argument.name, Value{text->value});
        } else {
          local.insert_or_assign(argument.name,
                                 Value{Number::from_literal(std::get<NumberLiteral>(argument.value).raw)});
        }
      }
    }
    // Terms can refer to further terms, so the outer scope is saved and put back rather than
    // cleared. The pointer to the local map is in use only during resolve_reference and must not
    // remain set after this method returns.
    const bool outer_in_term = in_term_;
    const Args* outer_args = term_args_;
    in_term_ = true;
    term_args_ = &local;
    Resolved result = resolve_reference(*pattern, fallback);
    in_term_ = outer_in_term;
    term_args_ = outer_args;
    return result;
  }

  Resolved resolve_node(const FunctionReference& node) {
    // Every function call ends here. Its arguments are not resolved, so problems inside them are
    // not reported.
    report(FormatError::Kind::UnknownFunction, node.id);
    return Resolved::none(node.id + "()");
  }

  // A placeable directly inside another is unwrapped: it adds neither to the counter nor a second
  // pair of isolation marks.
  Resolved resolve_node(const Placeable& node) { return resolve(*node.expression); }

  bool matches(const Resolved& selector, const VariantKey& key) const {
    if (key.is_number) {
      // Compared by value, so the key 1 also matches a number shown as "1.0". The text "1" does
      // not match it.
      return selector.kind == Resolved::Kind::Number &&
             Number::from_literal(key.name).value() == selector.number->value();
    }
    if (selector.kind == Resolved::Kind::Text) return selector.text == key.name;
    if (selector.kind == Resolved::Kind::Number) {
      // Works on the shown text rather than the double, because plural rules can depend on visible
      // fraction digits: "1" and "1.0" have the same value but may differ in category.
      const std::optional<PluralOperands> operands = plural_operands(selector.number->text());
      if (!operands) return key.name == "other";
      const std::string_view locale =
          bundle_.locales().empty() ? std::string_view{} : std::string_view(bundle_.locales()[0]);
      return plural_category_name(plural_category(locale, *operands)) == key.name;
    }
    return false;
  }

  Resolved resolve_node(const SelectExpression& node) {
    const Resolved selector = resolve(*node.selector);
    // The empty text is never shown, since the pattern being resolved checks the flag before it
    // appends.
    if (aborted_) return Resolved::of_text({});
    const Variant* chosen = nullptr;
    if (selector.kind != Resolved::Kind::None) {
      // The first match wins, so the order of variants matters: for the number 1 in English, a
      // variant [1] placed before [one] is taken, and the other way round [one] is.
      for (const Variant& variant : node.variants) {
        if (matches(selector, variant.key)) {
          chosen = &variant;
          break;
        }
      }
    }
    // Reached when no key matched, or when the selector had no value and matching was skipped.
    if (chosen == nullptr) {
      for (const Variant& variant : node.variants) {
        if (variant.is_default) chosen = &variant;
      }
    }
    std::string out;
    // Resolved directly, without a new entry on the stack of active patterns. A variant thus adds
    // no reference depth, but its placeables count and it decides on isolation for itself.
    if (chosen != nullptr) resolve_pattern(chosen->value, out);
    return Resolved::of_text(std::move(out));
  }

  const Bundle& bundle_;
  const Args* args_;
  std::vector<FormatError>& errors_;
  std::vector<const Pattern*> active_;
  const Args* term_args_ = nullptr;
  bool in_term_ = false;
  std::size_t placeables_ = 0;
  bool aborted_ = false;
};

}  // namespace

Number Number::from_integer(std::int64_t value) {
  Number number;
  number.text_ = std::to_string(value);
  return number;
}

Number Number::from_double(double value, int minimum_fraction_digits) {
  Number number;
  if (std::isnan(value)) {
    number.text_ = "NaN";
    return number;
  }
  if (std::isinf(value)) {
    number.text_ = value < 0 ? "-Infinity" : "Infinity";
    return number;
  }
  char buffer[400];
  // Fixed notation avoids an exponent, which would break the search for the decimal point below.
  // The buffer has room for the largest double, which has 309 integer digits.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  number.text_ = result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string("0");
  const int wanted = std::clamp(minimum_fraction_digits, 0, 20);
  const std::size_t dot = number.text_.find('.');
  // For 3.5 with two digits wanted, the text has length 3 and its dot at 1, so one digit is
  // present and one zero is added: "3.50". A 5 gets its dot first and becomes "5.00".
  const std::size_t have = dot == std::string::npos ? 0 : number.text_.size() - dot - 1;
  if (static_cast<std::size_t>(wanted) > have) {
    if (dot == std::string::npos) number.text_.push_back('.');
    number.text_.append(static_cast<std::size_t>(wanted) - have, '0');
  }
  return number;
}

Number Number::from_literal(std::string_view raw) {
  Number number;
  if (!raw.empty() && raw.front() == '-') {
    number.text_.push_back('-');
    raw.remove_prefix(1);
  }
  std::size_t integer_end = raw.find('.');
  if (integer_end == std::string_view::npos) integer_end = raw.size();
  // The scan for leading zeros stops at the last integer digit, so "000" keeps one zero and
  // "-007.50" becomes "-7.50".
  std::size_t first = 0;
  while (first + 1 < integer_end && raw[first] == '0') ++first;
  number.text_.append(raw.substr(first));
  return number;
}

double Number::value() const {
  // from_chars leaves the value untouched when it finds no number, so such a text reads as NaN,
  // which equals no variant key.
  double value = std::nan("");
  std::string_view text = text_;
  if (text == "Infinity") return HUGE_VAL;
  if (text == "-Infinity") return -HUGE_VAL;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string describe_format_errors(const std::vector<FormatError>& errors) {
  std::string out = "[\n";
  for (const FormatError& error : errors) {
    out += "    ";
    out += format_error_name(error.kind);
    const bool has_id = !error.id.empty();
    // A kind with neither id nor attribute, such as TooManyPlaceables, is written as its bare name
    // without braces.
    if (has_id || error.attribute) {
      out += " {\n";
      if (has_id) {
        out += "        id: ";
        append_debug_string(out, error.id);
        out += ",\n";
      }
      if (error.attribute) {
        out += "        attribute: ";
        append_debug_string(out, *error.attribute);
        out += ",\n";
      }
      out += "    }";
    }
    out += ",\n";
  }
  out += "]";
  return out;
}

Bundle::Bundle(std::vector<std::string> locales) : locales_(std::move(locales)) {}

std::vector<BundleError> Bundle::add_resource(Resource resource) {
  std::vector<BundleError> errors;
  const std::size_t resource_index = resources_.size();
  // Each resource has its own heap allocation, so Message and Term pointers already handed out
  // stay valid when this vector grows.
  resources_.push_back(std::make_unique<const Resource>(std::move(resource)));
  const Resource& stored = *resources_.back();
  for (std::size_t index = 0; index < stored.body.size(); ++index) {
    const Entry& entry = stored.body[index];
    std::string key;
    BundleError::EntryKind kind = BundleError::EntryKind::Message;
    if (const auto* message = std::get_if<Message>(&entry)) {
      key = message->id;
    } else if (const auto* term = std::get_if<Term>(&entry)) {
      key = "-" + term->id;
      kind = BundleError::EntryKind::Term;
    } else {
      // Entries that are neither messages nor terms have no id to register, though they stay in
      // the stored resource and keep their index.
      continue;
    }
    // try_emplace leaves an existing entry alone, which keeps the first definition. The message
    // "brand" and the term "-brand" have different keys and do not clash; a repeated term is
    // reported as "brand".
    if (!entries_.try_emplace(key, EntryRef{resource_index, index}).second) {
      errors.push_back(BundleError{kind, kind == BundleError::EntryKind::Term ? key.substr(1) : key});
    }
  }
  return errors;
}

const Entry* Bundle::entry_at(const EntryRef& ref) const {
  // The indexes need no check: they come only from add_resource, and resources are never removed
  // or changed afterwards.
  return &resources_[ref.resource]->body[ref.entry];
}

const Message* Bundle::find_message(std::string_view id) const {
  const auto found = entries_.find(std::string(id));
  if (found == entries_.end()) return nullptr;
  // get_if also checks the type, so asking for "-brand" finds the term's key but still returns
  // null.
  return std::get_if<Message>(entry_at(found->second));
}

const Term* Bundle::find_term(std::string_view id) const {
  std::string key(1, '-');
  key += id;
  const auto found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  return std::get_if<Term>(entry_at(found->second));
}

std::string Bundle::format_pattern(const Pattern& pattern, const Args* args,
                                   std::vector<FormatError>& errors) const {
  // New errors are appended; whatever the caller's list already holds stays.
  return Resolver(*this, args, errors).format(pattern);
}

}  // namespace kwm::fluent
