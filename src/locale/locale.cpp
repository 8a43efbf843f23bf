#include "locale/locale.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/ascii.hpp"
#include "unicode/utf8.hpp"

namespace kwm::locale {

namespace {

using ascii::all_of;
using ascii::is_alpha;
using ascii::is_alphanumeric;
using ascii::is_digit;

constexpr bool is_codeset_char(char c) { return is_alphanumeric(c) || c == '-'; }

// Gives at least one piece, and keeps empty ones: an empty text yields one empty piece, and "a,,b"
// yields three. The pieces point into the caller's text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t end = text.find(separator);
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return pieces;
}

// A language tag in its plain form: subtags of 1 to 8 ASCII letters or digits joined by "-",
// the first of letters only. With wildcards, any subtag may also be "*" (as in a language range).
bool is_tag_form(std::string_view text, bool allow_wildcards) {
  bool first = true;
  for (std::string_view subtag : split(text, '-')) {
    const bool wildcard = allow_wildcards && subtag == "*";
    if (!wildcard) {
      if (subtag.empty() || subtag.size() > 8) return false;
      if (!all_of(subtag, first ? is_alpha : is_alphanumeric)) return false;
    }
    first = false;
  }
  return true;
}

bool is_category_name(std::string_view text) {
  return !text.empty() && text.size() <= 20 && all_of(text, is_alpha);
}

// Comma-separated tags; the first is bare and may be empty, each later one may carry "category=".
bool is_well_formed_accept_language(std::string_view text) {
  bool first = true;
  for (std::string_view element : split(text, ',')) {
    // An empty first element stands for an empty main tag, a form that read_user_locale itself
    // produces, as in ",time=de-DE".
    if (first) {
      if (!element.empty() && !is_tag_form(element, true)) return false;
      first = false;
      continue;
    }
    const std::size_t equals = element.find('=');
    if (equals != std::string_view::npos) {
      if (!is_category_name(element.substr(0, equals))) return false;
      element.remove_prefix(equals + 1);
    }
    if (!is_tag_form(element, true)) return false;
  }
  return true;
}

bool is_codeset(std::string_view text) {
  return !text.empty() && text.size() <= 20 && all_of(text, is_codeset_char);
}

bool is_modifier(std::string_view text) {
  return !text.empty() && text.size() <= 20 && all_of(text, is_alphanumeric);
}

bool is_territory(std::string_view text) {
  // Two letters as in AT, or three digits as in 419.
  return (text.size() == 2 && all_of(text, is_alpha)) || (text.size() == 3 && all_of(text, is_digit));
}

// "C" or "POSIX" in any case, optionally with ".codeset".
bool is_c_locale_name(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot != std::string_view::npos && !is_codeset(text.substr(dot + 1))) return false;
  const std::string_view name = text.substr(0, dot);
  return ascii::equals_ignoring_case(name, "c") || ascii::equals_ignoring_case(name, "posix");
}

// language[_territory][.codeset][@modifier] becomes "language" or "language-TERRITORY";
// the codeset and the modifier are dropped.
std::optional<std::string> tag_of_posix_name(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at != std::string_view::npos) {
    if (!is_modifier(text.substr(at + 1))) return std::nullopt;
    text = text.substr(0, at);
  }
  const std::size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    if (!is_codeset(text.substr(dot + 1))) return std::nullopt;
    text = text.substr(0, dot);
  }
  std::string_view territory;
  const std::size_t underscore = text.find('_');
  if (underscore != std::string_view::npos) {
    territory = text.substr(underscore + 1);
    if (!is_territory(territory)) return std::nullopt;
    text = text.substr(0, underscore);
  }
  if (text.size() < 2 || text.size() > 3 || !all_of(text, is_alpha)) return std::nullopt;

  std::string tag = ascii::lower_case(text);
  if (!territory.empty()) {
    tag += '-';
    tag += ascii::upper_case(territory);
  }
  return tag;
}

// The tag a variable's value stands for, or nullopt when the value means nothing to us.
std::optional<std::string> tag_of_value(std::string_view value) {
  if (value.empty() || is_c_locale_name(value)) return std::string();
  if (std::optional<std::string> tag = tag_of_posix_name(value)) return tag;
  if (!is_tag_form(value, false)) return std::nullopt;
  std::string tag(value);
  const std::size_t language_end = std::min(tag.find('-'), tag.size());
  for (std::size_t i = 0; i < language_end; ++i) tag[i] = ascii::to_lower(tag[i]);
  return tag;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kCategories{{
    {"LC_CTYPE", "ctype"},
    {"LC_NUMERIC", "numeric"},
    {"LC_TIME", "time"},
    {"LC_COLLATE", "collate"},
    {"LC_MONETARY", "monetary"},
    {"LC_MESSAGES", "messages"},
    {"LC_PAPER", "paper"},
    {"LC_NAME", "name"},
    {"LC_ADDRESS", "address"},
    {"LC_TELEPHONE", "telephone"},
    {"LC_MEASUREMENT", "measurement"},
}};

}  // namespace

std::string read_user_locale(const EnvLookup& env) {
  const auto get = [&env](std::string_view name) -> std::optional<std::string> {
    std::optional<std::string> value = env(name);
    if (value && !unicode::is_valid_utf8(*value)) return std::nullopt;
    return value;
  };
  // An unset variable and a value that cannot be converted both give nullopt, so callers treat
  // them alike.
  const auto converted = [&get](std::string_view name) -> std::optional<std::string> {
    const std::optional<std::string> value = get(name);
    if (!value) return std::nullopt;
    return tag_of_value(*value);
  };

  if (std::optional<std::string> accept = get("HTTP_ACCEPT_LANGUAGE")) {
    if (is_well_formed_accept_language(*accept)) return std::move(*accept);
  }
  if (std::optional<std::string> all = converted("LC_ALL")) return std::move(*all);

  std::vector<std::string> elements;
  // The main tag is pushed even when empty. The comparisons with front() and the final join rely
  // on this first element being there.
  elements.push_back(converted("LANG").value_or(std::string()));
  const auto add_unless_present = [&elements](std::string element) {
    if (std::find(elements.begin(), elements.end(), element) == elements.end()) {
      elements.push_back(std::move(element));
    }
  };
  for (const auto& [variable, category] : kCategories) {
    const std::optional<std::string> tag = converted(variable);
    // A category that agrees with the main tag adds nothing. With LANG=en_US, LC_CTYPE=en_US and
    // LC_TIME=de_DE, the result is "en-US,time=de-DE".
    if (!tag || *tag == elements.front()) continue;
    std::string entry(category);
    entry += '=';
    entry += *tag;
    add_unless_present(std::move(entry));
  }
  if (const std::optional<std::string> language = get("LANGUAGE")) {
    // LANGUAGE lists preferred languages in order, separated by colons. Its tags are added bare,
    // and duplicates are found by comparing whole elements, so "de-DE" is still added next to
    // "time=de-DE".
    for (std::string_view piece : split(*language, ':')) {
      if (piece.empty()) continue;
      if (std::optional<std::string> tag = tag_of_value(piece)) add_unless_present(std::move(*tag));
    }
  }

  std::string locale = elements.front();
  for (std::size_t i = 1; i < elements.size(); ++i) {
    locale += ',';
    locale += elements[i];
  }
  return locale;
}

const std::string& user_locale() {
  // Initialization of a local static runs once even when several threads make the first call.
  // Changes to the environment after that have no effect on the result.
  static const std::string locale = read_user_locale([](std::string_view name) -> std::optional<std::string> {
    // The name is copied because getenv needs a terminated string, which a view does not promise.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
  return locale;
}

}  // namespace kwm::locale
