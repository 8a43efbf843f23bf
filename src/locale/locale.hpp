// The user's locale, read from the environment as one text of comma-separated language tags.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kwm::locale {

// Gives a variable's raw value, or nullopt when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The locale text built from HTTP_ACCEPT_LANGUAGE, LC_ALL, LANG, the LC_* categories and LANGUAGE:
// the main tag first, then "category=tag" entries and further preferred tags, joined by ",".
// A value that is not valid UTF-8 counts as unset.
std::string read_user_locale(const EnvLookup& env);

// The locale of this process's environment, read on the first call and kept from then on.
const std::string& user_locale();

}  // namespace kwm::locale
