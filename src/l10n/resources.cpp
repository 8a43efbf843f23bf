#include "l10n/resources.hpp"

#include <algorithm>
#include <utility>

#include "common/output.hpp"
#include "fluent/syntax.hpp"
#include "l10n/registry_internal.hpp"
#include "locale/locale.hpp"
#include "unicode/utf8.hpp"

namespace kwm::l10n {
namespace {

// The mutex guards the registry beside it; global_registry hands out both together, so a caller
// cannot get the registry from it without holding the lock.
struct GlobalState {
  std::mutex mutex;
  LocalizationRegistry registry = registry_new();
};

GlobalState& global_state() {
  // Built once, on first use (concurrent first callers wait); never destroyed, so no static
  // destructor can run while another thread still uses it.
  static GlobalState* const state = new GlobalState();
  return *state;
}

// Gives each error's kind and byte range: MissingValue from 4 to 9 becomes "Parse error
// MissingValue in (4, 9)".
std::string parse_errors_text(const std::vector<fluent::ParseError>& errors) {
  std::string text;
  for (const fluent::ParseError& error : errors) {
    text += "Parse error ";
    text += error.kind_text();
    text += " in (";
    text += std::to_string(error.start);
    text += ", ";
    text += std::to_string(error.end);
    text += ")";
  }
  return text;
}

// Names the kind and id of each conflict, such as "Overriding error message, quit".
std::string bundle_errors_text(const std::vector<fluent::BundleError>& errors) {
  std::string text;
  for (const fluent::BundleError& error : errors) {
    text += "Overriding error ";
    text += error.kind == fluent::BundleError::EntryKind::Message ? "message" : "term";
    text += ", ";
    text += error.id;
  }
  return text;
}

// The locale's first element, without anything up to and including its first "=".
std::string_view first_tag(std::string_view locale) {
  // The comma cut comes first, so an "=" in a later element has no effect: "a=de_DE,b=fr" becomes
  // "a=de_DE" and then "de_DE". Without a comma, find gives npos and substr keeps the whole text.
  std::string_view tag = locale.substr(0, locale.find(','));
  if (const std::size_t equals = tag.find('='); equals != std::string_view::npos) {
    tag.remove_prefix(equals + 1);
  }
  return tag;
}

// True when the first two bytes of text are one or two whole UTF-8 characters.
bool first_two_bytes_are_whole_characters(std::string_view text) {
  if (text.size() < 2) return false;
  const char* const end = text.data() + text.size();
  const unicode::Utf8Sequence first = unicode::utf8_sequence_at(text.data(), end);
  if (!first.valid || first.length > 2) return false;
  if (first.length == 2) return true;
  const unicode::Utf8Sequence second = unicode::utf8_sequence_at(text.data() + 1, end);
  return second.valid && second.length == 1;
}

// Picks the two-byte prefix of the locale's tag if a bundle has that key, then "en", then the
// first recorded language. The prefix is compared as it stands: "de_DE" finds the key "de", but
// not "de_DE" or "DE".
void choose_language(LocalizationRegistry& registry, const LocaleSource& locale) {
  // With no bundles the choice stays open, so a lookup made before the first add does not fix the
  // language.
  if (!registry.current_language.empty() || registry.bundles.empty()) return;
  // The parameter does not hide the namespace here, because a name before "::" is looked up only
  // among namespaces and types. The text needs a named variable since tag is a view into it.
  const std::string locale_text = locale ? locale() : locale::user_locale();
  const std::string_view tag = first_tag(locale_text);
  if (first_two_bytes_are_whole_characters(tag)) {
    const std::string key(tag.substr(0, 2));
    if (registry.bundles.count(key) != 0) {
      registry.current_language = key;
      return;
    }
  }
  if (registry.bundles.count("en") != 0) {
    registry.current_language = "en";
  } else if (!registry.languages.empty()) {
    registry.current_language = registry.languages.front();
  }
}

std::string not_found_text(std::string_view lang, std::string_view message_id) {
  std::string text(lang);
  text += ": {";
  text += message_id;
  text += "}";
  return text;
}

}  // namespace

LocalizationError LocalizationError::resource_parse(std::string text) {
  return LocalizationError(Kind::ResourceParse, std::move(text), std::nullopt);
}

LocalizationError LocalizationError::resource_add(std::string text) {
  return LocalizationError(Kind::ResourceAdd, std::move(text), std::nullopt);
}

LocalizationError LocalizationError::language_parse(langid::LanguageIdError error) {
  return LocalizationError(Kind::LanguageParse, {}, std::move(error));
}

// The pointer refers into this object and must not outlive it.
const langid::LanguageIdError* LocalizationError::language_error() const {
  return language_error_ ? &*language_error_ : nullptr;
}

// A bad language key has no text of its own, so the held error writes the message.
bool LocalizationError::message(Sink& sink) const {
  if (kind_ == Kind::LanguageParse && language_error_) return language_error_->message(sink);
  return sink.write(text_);
}

const ChainError* LocalizationError::source() const {
  return kind_ == Kind::LanguageParse && language_error_ ? &*language_error_ : nullptr;
}

LocalizationRegistry registry_new() { return LocalizationRegistry{}; }

LockedRegistry global_registry() {
  GlobalState& state = global_state();
  return LockedRegistry(state.mutex, state.registry);
}

// The guard lives until the return, so the whole parse and merge runs under the lock. The registry
// is passed on directly, since a nested global_registry call would lock the same mutex again.
Status<LocalizationError> add_resource_locked(std::string_view lang, std::string_view ftl_source) {
  const LockedRegistry registry = global_registry();
  return add_resource(*registry, lang, ftl_source);
}

Status<LocalizationError> add_resource(LocalizationRegistry& registry, std::string_view lang,
                                       std::string_view ftl_source) {
  // The key and the text are both checked before the registry is touched, which is what leaves it
  // unchanged when either is refused.
  auto identifier = langid::parse_language_identifier(lang);
  if (!identifier.ok()) return fail(LocalizationError::language_parse(identifier.error()));

  fluent::ParseResult parsed = fluent::parse_resource(ftl_source);
  if (!parsed.errors.empty()) {
    return fail(LocalizationError::resource_parse(parse_errors_text(parsed.errors)));
  }

  // The map key keeps the caller's spelling while the bundle gets the canonical one: "pt_br" stays
  // the key and the bundle's locale is "pt-BR". A later add under "pt-BR" makes a separate bundle.
  std::string key(lang);
  auto found = registry.bundles.find(key);
  if (found == registry.bundles.end()) {
    fluent::Bundle bundle({identifier->to_string()});
    // Isolation would put Unicode direction marks around the inserted values; the text is wanted
    // without them.
    bundle.set_use_isolating(false);
    found = registry.bundles.emplace(key, std::move(bundle)).first;
  }
  const std::vector<fluent::BundleError> conflicts =
      found->second.add_resource(std::move(parsed.resource));
  // The bundle is already in the map at this point, so choose_language can still pick its key, but
  // the fallback search, which walks the recorded languages, passes it by.
  if (!conflicts.empty()) return fail(LocalizationError::resource_add(bundle_errors_text(conflicts)));

  // Several resources may share a key; the search keeps it listed once, at its first position.
  if (std::find(registry.languages.begin(), registry.languages.end(), key) ==
      registry.languages.end()) {
    registry.languages.push_back(std::move(key));
  }
  return Ok{};
}

std::string get_string_locked(std::string_view message_id, const fluent::Args* args) {
  const LockedRegistry registry = global_registry();
  return get_string(*registry, message_id, args);
}

std::string get_string(LocalizationRegistry& registry, std::string_view message_id,
                       const fluent::Args* args, const LocaleSource& locale) {
  choose_language(registry, locale);
  return format_message(registry, registry.current_language, message_id, args);
}

// The result points into the registry, so with the process-wide one it may be used only while the
// lock is held.
std::optional<FoundMessage> find_message(const LocalizationRegistry& registry, std::string_view lang,
                                         std::string_view message_id) {
  const auto bundle = registry.bundles.find(std::string(lang));
  if (bundle == registry.bundles.end()) return std::nullopt;
  const fluent::Message* message = bundle->second.find_message(message_id);
  if (message == nullptr) return std::nullopt;
  return FoundMessage{&bundle->second, message};
}

std::string format_message(const LocalizationRegistry& registry, std::string_view lang,
                           std::string_view message_id, const fluent::Args* args) {
  std::optional<FoundMessage> found = find_message(registry, lang, message_id);
  // Fallback is for ids that are not found at all. A message found without a value ends the search
  // and gives the placeholder.
  if (!found && registry.fallback) {
    for (const std::string& other : registry.languages) {
      if (other == lang) continue;
      found = find_message(registry, other, message_id);
      if (found) break;
    }
  }
  if (!found || !found->message->value) return not_found_text(lang, message_id);

  std::vector<fluent::FormatError> errors;
  // Formatting can give usable text and errors together; the text is then still returned after the
  // report, and only an empty one is replaced by the placeholder.
  std::string text = found->bundle->format_pattern(*found->message->value, args, errors);
  if (errors.empty()) return text;

  std::string report = "Error formatting string, language: ";
  report += lang;
  report += ", string_id: ";
  report += message_id;
  report += ", errors: ";
  report += fluent::describe_format_errors(errors);
  report += "\n";
  print_stderr(report);
  return text.empty() ? not_found_text(lang, message_id) : text;
}

}  // namespace kwm::l10n
