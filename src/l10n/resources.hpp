// The program's localized texts: Fluent resources added per language key to one process-wide
// registry, and messages looked up in the language chosen once for the process. Each operation
// holds the registry's lock for its whole work; the lock is not re-entrant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// Adds an FTL resource under a language key to the process-wide registry. On a syntax error or
// an invalid key nothing changes; on id conflicts the key's bundle keeps the resource and its
// other ids, but the key is not counted among the languages that looking up falls back to.
Status<LocalizationError> add_resource_locked(std::string_view lang, std::string_view ftl_source);

// The message's text in the language of the process-wide registry, which the first call
// chooses from the user's locale. Never fails: a message that cannot be given is the text
// "<lang>: {<message_id>}", and formatting errors are reported on standard error.
std::string get_string_locked(std::string_view message_id, const fluent::Args* args = nullptr);

}  // namespace kwm::l10n
