// The localization registry behind resources.hpp: its fields, the process-wide instance with
// its lock, and the operations on a given registry that the locked forms run. For the l10n
// library itself and its tests.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.hpp"
#include "fluent/bundle.hpp"
#include "l10n/resources.hpp"

namespace kwm::l10n {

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

// The work of add_resource_locked on a given registry: checks the key, parses the text and
// merges it into the key's bundle; a key whose resource had id conflicts is not recorded in
// `languages`.
Status<LocalizationError> add_resource(LocalizationRegistry& registry, std::string_view lang,
                                       std::string_view ftl_source);

// The user's locale text, asked for only when a language is to be chosen.
using LocaleSource = std::function<std::string()>;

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
