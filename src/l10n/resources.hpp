// The localization registry: Fluent bundles per language key, the one-time language choice and
// message lookup with fallback.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.hpp"
#include "common/result.hpp"
#include "fluent/bundle.hpp"
#include "langid/langid.hpp"

namespace kwm::l10n {

// The error of adding a resource.
class LocalizationError final : public kwm::ChainError {
 public:
  enum class Kind : std::uint8_t { ResourceParse, ResourceAdd, LanguageParse };

  // The FTL text has syntax errors; text lists them.
  static LocalizationError resource_parse(std::string text);
  // The bundle reported errors (id conflicts) while taking the resource; text lists them.
  static LocalizationError resource_add(std::string text);
  // The language key is not a valid language identifier.
  static LocalizationError language_parse(langid::LanguageIdError error);

  Kind kind() const { return kind_; }
  // The held text of ResourceParse and ResourceAdd; empty for LanguageParse.
  const std::string& text() const { return text_; }
  // The held error of LanguageParse, else nullptr.
  const langid::LanguageIdError* language_error() const;

  bool message(Sink& sink) const override;
  const ChainError* source() const override;

 private:
  LocalizationError(Kind kind, std::string text, std::optional<langid::LanguageIdError> cause)
      : kind_(kind), text_(std::move(text)), language_error_(std::move(cause)) {}

  Kind kind_;
  std::string text_;
  std::optional<langid::LanguageIdError> language_error_;
};

struct LocalizationRegistry {
  // The language messages are looked up in; empty until the language choice sets it once.
  std::string current_language;
  // Keys whose resource was added without any error, in the order of their first such add.
  std::vector<std::string> languages;
  // One bundle per language key, the key exactly as the caller gave it.
  std::unordered_map<std::string, fluent::Bundle> bundles;
  // While set, a message missing in the current language is sought in the other languages.
  bool fallback = true;
};

// An empty registry: no language chosen, no languages, no bundles, fallback on.
LocalizationRegistry registry_new();

// Exclusive access to the process-wide registry; holds its lock until destroyed. The lock is
// not re-entrant: a thread that holds one must not ask for another.
class LockedRegistry {
 public:
  LocalizationRegistry& operator*() const { return *registry_; }
  LocalizationRegistry* operator->() const { return registry_; }

 private:
  friend LockedRegistry global_registry();
  LockedRegistry(std::mutex& mutex, LocalizationRegistry& registry)
      : lock_(mutex), registry_(&registry) {}

  std::unique_lock<std::mutex> lock_;
  LocalizationRegistry* registry_;
};

// The process-wide registry, built by registry_new on first use and never torn down.
LockedRegistry global_registry();

// Adds an FTL resource under a language key (see add_resource) to the process-wide registry.
Status<LocalizationError> add_resource_locked(std::string_view lang, std::string_view ftl_source);

// Checks the key, parses the text and merges it into the key's bundle. On a syntax error or an
// invalid key nothing changes; on id conflicts the bundle keeps the resource and its other ids,
// but the key is not recorded in `languages`.
Status<LocalizationError> add_resource(LocalizationRegistry& registry, std::string_view lang,
                                       std::string_view ftl_source);

// The user's locale text, asked for only when a language is to be chosen.
using LocaleSource = std::function<std::string()>;

// The message's text in the chosen language, from the process-wide registry. Never fails.
std::string get_string_locked(std::string_view message_id, const fluent::Args* args = nullptr);

// Chooses the language if none is chosen yet (from `locale`, the process's locale when empty),
// then formats the message in it.
std::string get_string(LocalizationRegistry& registry, std::string_view message_id,
                       const fluent::Args* args = nullptr, const LocaleSource& locale = {});

// Looks the message up in `lang`, then in the other recorded languages, and formats it. A
// message that is missing, has no value or formats to nothing with errors gives
// "<lang>: {<message_id>}"; formatting errors are reported on standard error.
std::string format_message(const LocalizationRegistry& registry, std::string_view lang,
                           std::string_view message_id, const fluent::Args* args = nullptr);

struct FoundMessage {
  const fluent::Bundle* bundle;
  const fluent::Message* message;  // its value may be absent
};

// The message under `message_id` in the bundle of exactly `lang`, or nothing.
std::optional<FoundMessage> find_message(const LocalizationRegistry& registry, std::string_view lang,
                                         std::string_view message_id);

}  // namespace kwm::l10n
