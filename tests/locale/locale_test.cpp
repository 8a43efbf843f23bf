/*
 * Checks how the locale string is built from environment variables, and that the process-wide copy
 * is built once and then kept. The table-driven tests go through a helper that hands the reader a
 * lookup into a map, so they never touch the real environment and can run in whatever order. One
 * table covers precedence between variables, the other the conversion of a single value, and a
 * plain test covers bytes that are not UTF-8. The last test works on the real process environment
 * and on the cached string, so it depends on what ran before it in the same process.
 */
#include "locale/locale.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "support/print.hpp"

namespace kwm::locale {
namespace {

using Environment = std::map<std::string, std::string, std::less<>>;

// Supplies the variables through a callback in place of getenv. The lambda holds the map by
// reference, which is enough because the map outlives the call, even when a test passes a braced
// temporary.
std::string locale_of(const Environment& environment) {
  return read_user_locale([&environment](std::string_view name) -> std::optional<std::string> {
    // The map's std::less<> comparator lets find take a string_view directly; with the default
    // comparator this line would not compile.
    const auto found = environment.find(name);
    // Unset and empty have to stay apart: with LANG=ru_RU.UTF-8, an unset LC_ALL lets LANG decide,
    // while an empty LC_ALL gives an empty locale.
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

// One row of the precedence table: the variables that are set, and the exact string expected from
// them. A variable missing from the map counts as unset.
struct Case {
  const char* what;
  Environment environment;
  const char* locale;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class UserLocale : public ::testing::TestWithParam<Case> {};

TEST_P(UserLocale, BuiltFromEnvironment) {
  const Case& c = GetParam();
  EXPECT_EQ(locale_of(c.environment), c.locale) << c.what;
}

// The rows fix the order of the sources. A well-formed HTTP_ACCEPT_LANGUAGE is returned as
// written; one malformed element rejects the whole value, so "ru, en" falls through to LANG. Next
// comes LC_ALL, if it converts. Otherwise LANG forms the first element, followed by the categories
// that differ from it, in a fixed order, and then the new LANGUAGE pieces. An unset LANG still
// holds its place, which is why LC_MESSAGES alone gives ",messages=ru-RU".
const Case kPrecedence[] = {
    {"nothing set", {}, ""},
    {"accept language wins", {{"HTTP_ACCEPT_LANGUAGE", "ru"}, {"LC_ALL", "de_DE"}, {"LANG", "en_US.UTF-8"}}, "ru"},
    {"accept language taken whole",
     {{"HTTP_ACCEPT_LANGUAGE", "ru-RU,messages=en,de,*"}, {"LANG", "en_US"}},
     "ru-RU,messages=en,de,*"},
    {"accept language empty gives empty locale", {{"HTTP_ACCEPT_LANGUAGE", ""}, {"LANG", "ru_RU"}}, ""},
    {"accept language kept as written", {{"HTTP_ACCEPT_LANGUAGE", "RU-ru"}}, "RU-ru"},
    {"accept language empty first element", {{"HTTP_ACCEPT_LANGUAGE", ",ru"}, {"LANG", "de_DE"}}, ",ru"},
    {"accept language wildcard", {{"HTTP_ACCEPT_LANGUAGE", "*"}, {"LANG", "de_DE"}}, "*"},
    {"accept language quality ignored", {{"HTTP_ACCEPT_LANGUAGE", "ru;q=0.9"}, {"LANG", "en_US"}}, "en-US"},
    {"accept language quality in later element",
     {{"HTTP_ACCEPT_LANGUAGE", "ru,en;q=0.5"}, {"LC_ALL", "de_DE"}},
     "de-DE"},
    {"accept language blank after comma", {{"HTTP_ACCEPT_LANGUAGE", "ru, en"}, {"LANG", "de"}}, "de"},
    {"accept language category on first element", {{"HTTP_ACCEPT_LANGUAGE", "messages=ru"}, {"LANG", "de"}}, "de"},
    {"accept language empty later element", {{"HTTP_ACCEPT_LANGUAGE", "ru,"}, {"LANG", "de"}}, "de"},
    {"accept language category without tag", {{"HTTP_ACCEPT_LANGUAGE", "ru,time="}, {"LANG", "de"}}, "de"},
    {"accept language category of digits", {{"HTTP_ACCEPT_LANGUAGE", "ru,t1=en"}, {"LANG", "de"}}, "de"},
    {"accept language category of 20 letters",
     {{"HTTP_ACCEPT_LANGUAGE", "ru,abcdefghijklmnopqrst=en"}, {"LANG", "de"}},
     "ru,abcdefghijklmnopqrst=en"},
    {"accept language category of 21 letters",
     {{"HTTP_ACCEPT_LANGUAGE", "ru,abcdefghijklmnopqrstu=en"}, {"LANG", "de"}},
     "de"},
    {"accept language subtag too long", {{"HTTP_ACCEPT_LANGUAGE", "en-abcdefghi"}, {"LANG", "de"}}, "de"},
    {"accept language digits first", {{"HTTP_ACCEPT_LANGUAGE", "1ru"}, {"LANG", "de"}}, "de"},
    {"accept language underscore", {{"HTTP_ACCEPT_LANGUAGE", "ru_RU"}, {"LANG", "de"}}, "de"},
    {"accept language empty subtag", {{"HTTP_ACCEPT_LANGUAGE", "ru--RU"}, {"LANG", "de"}}, "de"},
    {"LC_ALL alone", {{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}, {"LC_TIME", "de_DE"}}, "ru-RU"},
    {"LC_ALL empty gives empty locale", {{"LC_ALL", ""}, {"LANG", "ru_RU.UTF-8"}}, ""},
    {"LC_ALL C gives empty locale", {{"LC_ALL", "C"}, {"LANG", "ru_RU.UTF-8"}}, ""},
    {"LC_ALL that does not convert", {{"LC_ALL", "ru RU"}, {"LANG", "de_DE"}}, "de-DE"},
    {"LANG alone", {{"LANG", "ru_RU.UTF-8"}}, "ru-RU"},
    {"categories in order",
     {{"LANG", "en_US.UTF-8"},
      {"LC_MEASUREMENT", "ru_RU"},
      {"LC_CTYPE", "de_DE"},
      {"LC_NUMERIC", "fr"},
      {"LC_TIME", "it_IT"},
      {"LC_COLLATE", "es_ES"},
      {"LC_MONETARY", "pt_BR"},
      {"LC_MESSAGES", "ja_JP"},
      {"LC_PAPER", "ko_KR"},
      {"LC_NAME", "pl_PL"},
      {"LC_ADDRESS", "nl_NL"},
      {"LC_TELEPHONE", "sv_SE"}},
     "en-US,ctype=de-DE,numeric=fr,time=it-IT,collate=es-ES,monetary=pt-BR,messages=ja-JP,paper=ko-KR,"
     "name=pl-PL,address=nl-NL,telephone=sv-SE,measurement=ru-RU"},
    {"category equal to main tag skipped", {{"LANG", "ru_RU.UTF-8"}, {"LC_TIME", "ru_RU.KOI8-R"}}, "ru-RU"},
    {"category that does not convert skipped", {{"LANG", "ru_RU"}, {"LC_TIME", "ru RU"}}, "ru-RU"},
    {"category C gives empty tag", {{"LANG", "ru_RU"}, {"LC_CTYPE", "C.UTF-8"}}, "ru-RU,ctype="},
    {"LANG unset keeps first element empty", {{"LC_MESSAGES", "ru_RU.UTF-8"}}, ",messages=ru-RU"},
    {"LANG that does not convert", {{"LANG", "ru.RU.UTF-8"}, {"LANGUAGE", "ru"}}, ",ru"},
    {"LANGUAGE pieces", {{"LANG", "de_DE"}, {"LANGUAGE", "ru_RU:en::fr_FR.UTF-8"}}, "de-DE,ru-RU,en,fr-FR"},
    {"LANGUAGE duplicates skipped", {{"LANG", "ru_RU"}, {"LANGUAGE", "ru_RU:ru:ru:en"}}, "ru-RU,ru,en"},
    {"LANGUAGE bad piece skipped", {{"LANG", "de"}, {"LANGUAGE", "r u:en"}}, "de,en"},
    {"LANGUAGE C piece with LANG unset", {{"LANGUAGE", "C:ru"}}, ",ru"},
    {"LANGUAGE after categories", {{"LANG", "en"}, {"LANGUAGE", "ru"}, {"LC_TIME", "de"}}, "en,time=de,ru"},
    {"LANG C", {{"LANG", "C"}}, ""},
    {"LANG posix with codeset", {{"LANG", "posix.utf8"}}, ""},
    {"LANG C with empty codeset", {{"LANG", "C."}}, ""},
    {"LANG one-letter tag", {{"LANG", "x"}}, "x"},
};

INSTANTIATE_TEST_SUITE_P(Precedence, UserLocale, ::testing::ValuesIn(kPrecedence));

// Each case puts the value into LANG alone.
struct Conversion {
  const char* value;
  const char* tag;  // nullptr when the value is ignored
};

// Some values hold bytes outside ASCII or are empty, so they are printed quoted and escaped to
// keep the test listing readable.
void PrintTo(const Conversion& c, std::ostream* os) { *os << kwm::test_support::quoted(c.value); }

class LangConversion : public ::testing::TestWithParam<Conversion> {};

// Each value is tried twice because LANG alone cannot tell two outcomes apart: "C.UTF-8" converts
// to an empty tag and "C." is ignored, yet both give "". As LC_TIME beside LANG=de they give
// "de,time=" and "de".
TEST_P(LangConversion, ConvertsValue) {
  const Conversion& c = GetParam();
  EXPECT_EQ(locale_of({{"LANG", c.value}}), c.tag == nullptr ? "" : c.tag) << c.value;
  // A value that converts shows itself as a category entry; one that does not leaves no entry.
  const std::string expected = c.tag == nullptr ? "de" : (std::string(c.tag) == "de" ? "de" : "de,time=" + std::string(c.tag));
  // A value that converted to "de" would equal the main tag and leave no entry, so the expected
  // string has a branch for that case too.
  EXPECT_EQ(locale_of({{"LANG", "de"}, {"LC_TIME", c.value}}), expected) << c.value;
}

// Several rows sit on either side of a limit: a codeset of 20 letters passes and one of 21 is
// refused, and a region is two letters or three digits, so es_419 passes while en_USA and en_12 do
// not. Case handling depends on the separator: ru_ru becomes ru-RU, but EN-us becomes en-us, with
// only the language part lowered.
INSTANTIATE_TEST_SUITE_P(
    Values, LangConversion,
    ::testing::Values(
        Conversion{"ru", "ru"}, Conversion{"RU", "ru"}, Conversion{"rus", "rus"}, Conversion{"ru_RU", "ru-RU"},
        Conversion{"ru_ru", "ru-RU"}, Conversion{"RU_ru.utf8", "ru-RU"}, Conversion{"ru_RU.UTF-8", "ru-RU"},
        Conversion{"es_419", "es-419"}, Conversion{"sr_RS@latin", "sr-RS"}, Conversion{"de_DE.ISO-8859-15@euro", "de-DE"},
        Conversion{"en.UTF-8", "en"}, Conversion{"en@euro", "en"},
        Conversion{"en_US.abcdefghijklmnopqrst", "en-US"}, Conversion{"c", ""}, Conversion{"Posix", ""},
        Conversion{"C.UTF-8", ""}, Conversion{"", ""}, Conversion{"en-US", "en-US"}, Conversion{"EN-us", "en-us"},
        Conversion{"ZH-Hant-TW", "zh-Hant-TW"}, Conversion{"english", "english"},
        Conversion{"en_US.abcdefghijklmnopqrstu", nullptr}, Conversion{"en_US.", nullptr},
        Conversion{"en_US@", nullptr}, Conversion{"en_US@euro-x", nullptr}, Conversion{"en_USA", nullptr},
        Conversion{"en_12", nullptr}, Conversion{"C.", nullptr}, Conversion{"C@euro", nullptr},
        Conversion{"*", nullptr}, Conversion{"en-", nullptr}, Conversion{"-en", nullptr},
        Conversion{"abcdefghi", nullptr}, Conversion{"1en", nullptr}, Conversion{"ru RU", nullptr},
        Conversion{"\xD1\x80\xD1\x83", nullptr}));

TEST(UserLocale, InvalidUtf8CountsAsUnset) {
  // The byte 0xFF cannot occur in UTF-8; it follows a value that would convert to ru-RU without
  // it.
  const std::string bad = "ru_RU.UTF-8\xFF";
  // 0xC0 0xAF is an overlong encoding of "/", which UTF-8 forbids although the bytes have the
  // shape of a two-byte sequence.
  const std::string overlong = "ru\xC0\xAF";
  // 0x80 is a continuation byte with no lead byte before it.
  EXPECT_EQ(locale_of({{"HTTP_ACCEPT_LANGUAGE", "ru\x80"}, {"LANG", "de"}}), "de");
  EXPECT_EQ(locale_of({{"LC_ALL", bad}, {"LANG", "de"}}), "de");
  EXPECT_EQ(locale_of({{"LANG", bad}}), "");
  EXPECT_EQ(locale_of({{"LANG", overlong}}), "");
  EXPECT_EQ(locale_of({{"LANG", "de"}, {"LC_TIME", bad}}), "de");
  // The whole variable counts as unset, its valid pieces included.
  EXPECT_EQ(locale_of({{"LANG", "de"}, {"LANGUAGE", "ru:" + bad}}), "de");
}

// This must hold the first call of user_locale in the process: an earlier call would have fixed
// the string from another environment, and the first comparison would fail.
TEST(UserLocale, ReadFromProcessEnvironmentOnce) {
  ASSERT_EQ(::setenv("HTTP_ACCEPT_LANGUAGE", "ru-RU,en", 1), 0);
  const std::string& first = user_locale();
  EXPECT_EQ(first, "ru-RU,en");
  ASSERT_EQ(::setenv("HTTP_ACCEPT_LANGUAGE", "de", 1), 0);
  // Comparing addresses shows that the same object comes back, not an equal string built anew.
  EXPECT_EQ(&user_locale(), &first);
  EXPECT_EQ(user_locale(), "ru-RU,en");
  ::unsetenv("HTTP_ACCEPT_LANGUAGE");
}

}  // namespace
}  // namespace kwm::locale
