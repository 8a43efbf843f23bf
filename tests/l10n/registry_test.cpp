// The registry on local values: adding resources, the language choice and lookup.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/error.hpp"
#include "l10n/registry_internal.hpp"
#include "viewer/message_resources.hpp"
#include "locale/locale.hpp"
#include "support/print.hpp"
#include "stderr_capture.hpp"

namespace kwm::l10n {
namespace {

using viewer::kEnglishResource;
using viewer::kRussianResource;
using testing::StderrCapture;

// Tests the registry as a local value, without the process-wide instance or the real environment.
// Resources are added under a language key, a locale source passed to get_string decides the
// language on the first lookup that can choose, and format_message looks up in a named language
// without choosing. Two pieces of state matter throughout: bundles, which hold whatever was
// loaded, and languages, which lists only keys whose first add went through without conflict and
// serves as the fallback list. Reports on standard error are checked with StderrCapture.
LocaleSource fixed_locale(std::string text) {
  return [text = std::move(text)] { return text; };
}

// The locale as the reader builds it from these variables only.
LocaleSource from_environment(std::map<std::string, std::string> variables) {
  // The lambda owns the map, so the source stays usable after the caller's map is gone.
  return [variables = std::move(variables)] {
    return locale::read_user_locale([&](std::string_view name) -> std::optional<std::string> {
      const auto found = variables.find(std::string(name));
      // A name missing from the map counts as unset, which differs from a variable set to an empty
      // string.
      if (found == variables.end()) return std::nullopt;
      return found->second;
    });
  };
}

// English goes in first, so the recorded order is "en", "ru". The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
LocalizationRegistry with_labels() {
  LocalizationRegistry registry = registry_new();
  EXPECT_TRUE(add_resource(registry, "en", kEnglishResource).ok());
  EXPECT_TRUE(add_resource(registry, "ru", kRussianResource).ok());
  return registry;
}

// The error is read only when there is one, so this can be printed for a successful status too.
std::string error_text(const Status<LocalizationError>& status) {
  return status.ok() ? std::string("<ok>") : message_text(status.error());
}

// --- adding resources ---------------------------------------------------------------------

TEST(AddResource, NewRegistryIsEmpty) {
  const LocalizationRegistry registry = registry_new();
  EXPECT_TRUE(registry.current_language.empty());
  EXPECT_TRUE(registry.languages.empty());
  EXPECT_TRUE(registry.bundles.empty());
  // Lookups try the other recorded languages unless this is switched off.
  EXPECT_TRUE(registry.fallback);
}

TEST(AddResource, LabelResourcesLoadWithoutErrorAndFormatToThemselves) {
  LocalizationRegistry registry = with_labels();
  EXPECT_EQ(registry.languages, (std::vector<std::string>{"en", "ru"}));
  // Capturing starts after loading, so the silence checked at the end concerns the lookups.
  StderrCapture capture;
  EXPECT_EQ(format_message(registry, "en", "unexpected_error"), "Unexpected error!");
  EXPECT_EQ(format_message(registry, "en", "valid_thru_field"), "License valid until date");
  EXPECT_EQ(format_message(registry, "ru", "major_release_field"), "Номер релиза");
  EXPECT_EQ(format_message(registry, "ru", "hardware_id_field"),
            "Идентификатор аппаратного обеспечения (HID)");
  EXPECT_EQ(capture.finish(), "");
}

// Takes the expected text from the resource itself, so a label added there is compared without a
// change to the loop.
TEST(AddResource, EveryLabelFormatsToItsLineInBothLanguages) {
  LocalizationRegistry registry = with_labels();
  StderrCapture capture;
  std::size_t labels = 0;
  for (const auto& [lang, resource] : {std::pair{"en", kEnglishResource}, std::pair{"ru", kRussianResource}}) {
    std::string_view rest = resource;
    while (!rest.empty()) {
      // Without a further newline find returns npos, and substr then takes the whole rest.
      const std::string_view line = rest.substr(0, rest.find('\n'));
      // A last line without a newline would make size() + 1 one too many, and remove_prefix beyond
      // the end is undefined.
      rest.remove_prefix(std::min(rest.size(), line.size() + 1));
      if (line.empty()) continue;
      // The first separator splits the line. In "edition_field = Edition" it is at 13, so the text
      // starts at 16.
      const std::size_t separator = line.find(" = ");
      ASSERT_NE(separator, std::string_view::npos) << line;
      const std::string id(line.substr(0, separator));
      EXPECT_EQ(format_message(registry, lang, id), line.substr(separator + 3)) << lang << " " << id;
      ++labels;
    }
  }
  // 18 labels in each of two languages. The count also fails if the loop compared nothing.
  EXPECT_EQ(labels, 36u);
  EXPECT_EQ(capture.finish(), "");
}

// Each id already defined gives one error, and their texts are joined without a separator. The
// term is reported without its hyphen.
TEST(AddResource, SameResourceTwiceReportsEveryIdAndKeepsFirstDefinitions) {
  LocalizationRegistry registry = registry_new();
  ASSERT_TRUE(add_resource(registry, "en", "a = first\n-t = T\nb = {-t}\n").ok());
  const auto again = add_resource(registry, "en", "a = first\n-t = T\nb = {-t}\n");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind(), LocalizationError::Kind::ResourceAdd);
  EXPECT_EQ(error_text(again),
            "Overriding error message, aOverriding error term, tOverriding error message, b");
  EXPECT_EQ(again.error().source(), nullptr);
  EXPECT_EQ(registry.languages, std::vector<std::string>{"en"});
  // The first definitions still work together: b refers to the term and gives its text.
  EXPECT_EQ(format_message(registry, "en", "b"), "T");
}

// A conflict inside a single resource drops only the second x. The bundle with x and y stays
// reachable under its key, but the language is not recorded and so cannot serve as a fallback.
TEST(AddResource, IdDefinedTwiceKeepsBundleButNotLanguage) {
  LocalizationRegistry registry = registry_new();
  const auto added = add_resource(registry, "de", "x = one\ny = Y\nx = two\n");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(error_text(added), "Overriding error message, x");
  EXPECT_TRUE(registry.languages.empty());
  ASSERT_EQ(registry.bundles.count("de"), 1u);
  EXPECT_EQ(format_message(registry, "de", "x"), "one");
  EXPECT_EQ(format_message(registry, "de", "y"), "Y");
}

// The resource with the conflict is still applied in part: c is new and gets in, while a keeps its
// old text. The earlier adds already recorded "en", and the failure does not take it back.
TEST(AddResource, LaterConflictKeepsRecordedLanguage) {
  LocalizationRegistry registry = registry_new();
  ASSERT_TRUE(add_resource(registry, "en", "a = A\n").ok());
  ASSERT_TRUE(add_resource(registry, "en", "b = B\n").ok());
  EXPECT_FALSE(add_resource(registry, "en", "c = C\na = again\n").ok());
  EXPECT_EQ(registry.languages, std::vector<std::string>{"en"});
  EXPECT_EQ(format_message(registry, "en", "c"), "C");
  EXPECT_EQ(format_message(registry, "en", "a"), "A");
}

// A syntax error differs from a conflict: nothing of the resource is kept, not even the correct
// entries around the bad one.
TEST(AddResource, BrokenEntryRejectsWholeResource) {
  LocalizationRegistry registry = registry_new();
  const auto added = add_resource(registry, "en", "good = Good\nbad = {}\nalso-good = Fine\n");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error().kind(), LocalizationError::Kind::ResourceParse);
  // The first line takes bytes 0 to 11 and "bad" starts at 12, which puts the closing brace at 19.
  EXPECT_EQ(error_text(added), "Parse error ExpectedInlineExpression in (19, 20)");
  EXPECT_EQ(added.error().source(), nullptr);
  EXPECT_EQ(added.error().language_error(), nullptr);
  EXPECT_TRUE(registry.bundles.empty());
  EXPECT_TRUE(registry.languages.empty());
  EXPECT_EQ(format_message(registry, "en", "good"), "en: {good}");
}

// Offsets count from the start of the whole text: the brace is byte 4, and the newline where "="
// was expected is byte 7.
TEST(AddResource, SyntaxErrorsFollowEachOtherWithoutSeparator) {
  LocalizationRegistry registry = registry_new();
  const auto added = add_resource(registry, "en", "a = }\nb\n");
  EXPECT_EQ(error_text(added),
            "Parse error UnbalancedClosingBrace in (4, 5)Parse error ExpectedToken('=') in (7, 8)");
}

TEST(AddResource, BrokenResourceLeavesExistingBundleAlone) {
  LocalizationRegistry registry = registry_new();
  ASSERT_TRUE(add_resource(registry, "en", "a = A\n").ok());
  EXPECT_FALSE(add_resource(registry, "en", "b = B\nc = {\n").ok());
  // The rejected text must not count as a second resource.
  EXPECT_EQ(registry.bundles.at("en").resource_count(), 1u);
  EXPECT_EQ(format_message(registry, "en", "b"), "en: {b}");
}

// One key with a text to add under it. The error field is read only when accepted is false.
struct KeyCase {
  const char* key;
  const char* ftl;
  bool accepted;
  const char* error;  // message of the LanguageParse error
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << kwm::test_support::quoted(c.key) << ' ' << kwm::test_support::quoted(c.ftl);
}

class LanguageKeyTest : public ::testing::TestWithParam<KeyCase> {};

// A bad key must give the language error even when the text is broken too, which shows that the
// key is checked first.
TEST_P(LanguageKeyTest, ChecksKeyBeforeText) {
  const KeyCase& c = GetParam();
  LocalizationRegistry registry = registry_new();
  const auto added = add_resource(registry, c.key, c.ftl);
  EXPECT_EQ(added.ok(), c.accepted) << error_text(added);
  if (c.accepted) {
    ASSERT_EQ(registry.bundles.count(c.key), 1u);
    EXPECT_EQ(registry.languages, std::vector<std::string>{c.key});
    // An accepted key has no error to inspect, so the checks below must not run.
    return;
  }
  EXPECT_TRUE(registry.bundles.empty());
  ASSERT_EQ(added.error().kind(), LocalizationError::Kind::LanguageParse);
  EXPECT_EQ(error_text(added), c.error);
  // The held language error is the cause, with the same text.
  const ChainError* cause = added.error().source();
  // A fatal check, because the next lines dereference the pointer.
  ASSERT_NE(cause, nullptr);
  EXPECT_EQ(message_text(*cause), c.error);
  EXPECT_EQ(cause->source(), nullptr);
}

// Expected when the first part of the key is no language, as with an empty key or "e".
const char* const kBadLanguage = "Parser error: The given language subtag is invalid";
// Expected when the language is fine but a later part is not, as in "en-" with nothing after the
// hyphen.
const char* const kBadSubtag = "Parser error: Invalid subtag";

// Two of the rejected keys come with an unclosed brace, so they would give a parse error if the
// text were read first.
INSTANTIATE_TEST_SUITE_P(
    Keys, LanguageKeyTest,
    ::testing::Values(KeyCase{"", "a = A\n", false, kBadLanguage},
                      KeyCase{"e", "a = A\n", false, kBadLanguage},
                      KeyCase{"", "a = {\n", false, kBadLanguage},
                      KeyCase{"en-", "a = A\n", false, kBadSubtag},
                      KeyCase{"en-US-x", "a = {\n", false, kBadSubtag},
                      KeyCase{"en-US", "a = A\n", true, ""},
                      KeyCase{"en_US", "a = A\n", true, ""},
                      KeyCase{"EN", "a = A\n", true, ""},
                      KeyCase{"und", "a = A\n", true, ""},
                      KeyCase{"sr-Latn-RS", "a = A\n", true, ""}));

// Spelling and case are kept in the key, so these four are separate bundles and define the same id
// without conflict.
TEST(AddResource, KeysAreExactTexts) {
  LocalizationRegistry registry = registry_new();
  ASSERT_TRUE(add_resource(registry, "en", "a = plain\n").ok());
  ASSERT_TRUE(add_resource(registry, "en_US", "a = underscore\n").ok());
  ASSERT_TRUE(add_resource(registry, "en-US", "a = hyphen\n").ok());
  ASSERT_TRUE(add_resource(registry, "EN", "a = upper\n").ok());
  EXPECT_EQ(registry.bundles.size(), 4u);
  // Recorded in the order of adding, not sorted.
  EXPECT_EQ(registry.languages, (std::vector<std::string>{"en", "en_US", "en-US", "EN"}));
  EXPECT_EQ(format_message(registry, "en_US", "a"), "underscore");
  EXPECT_EQ(format_message(registry, "EN", "a"), "upper");
  // The bundle takes its plural rules from the parsed identifier.
  EXPECT_EQ(registry.bundles.at("en_US").locales(), std::vector<std::string>{"en-US"});
}

// The same text gives different variants for 3: Russian rules put it in "few", while English has
// no such category for it and takes the default "other".
TEST(AddResource, BundleUsesPluralRulesOfItsLanguage) {
  LocalizationRegistry registry = registry_new();
  const char* ftl = "n = { $n ->\n [one] one\n [few] few\n *[other] other\n}\n";
  ASSERT_TRUE(add_resource(registry, "ru", ftl).ok());
  ASSERT_TRUE(add_resource(registry, "en", ftl).ok());
  const fluent::Args three{{"n", fluent::Value{fluent::Number::from_integer(3)}}};
  EXPECT_EQ(format_message(registry, "ru", "n", &three), "few");
  EXPECT_EQ(format_message(registry, "en", "n", &three), "other");
}

// --- language choice ----------------------------------------------------------------------

struct ChoiceCase {
  // Becomes part of the test's name, so it may hold only letters and digits and must be unique.
  const char* name;
  // The complete environment of the case; anything not listed is unset.
  std::map<std::string, std::string> environment;
  const char* language;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class LanguageChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// get_string makes the choice and the lookup in one call, so both the recorded language and the
// label it led to are checked.
TEST_P(LanguageChoiceTest, ChoosesFromLocale) {
  const ChoiceCase& c = GetParam();
  LocalizationRegistry registry = with_labels();
  const std::string label = get_string(registry, "license_type_field", nullptr,
                                       from_environment(c.environment));
  EXPECT_EQ(registry.current_language, c.language);
  // Converted to std::string because comparing two character pointers would compare addresses.
  EXPECT_EQ(label, std::string(c.language) == "ru" ? "Тип лицензии" : "License type");
}

// The less obvious cases: an empty LC_ALL counts as set and hides LANG, giving English. An
// Accept-Language value with a quality is passed over, so LANG decides. "rus_RU" gives "ru"
// because the first two letters are what is matched.
INSTANTIATE_TEST_SUITE_P(
    Environments, LanguageChoiceTest,
    ::testing::Values(
        ChoiceCase{"RussianLang", {{"LANG", "ru_RU.UTF-8"}}, "ru"},
        ChoiceCase{"RussianLangOtherTerritory", {{"LANG", "ru_UA.KOI8-U"}}, "ru"},
        ChoiceCase{"RussianLangBare", {{"LANG", "ru"}}, "ru"},
        ChoiceCase{"GermanLang", {{"LANG", "de_DE.UTF-8"}}, "en"},
        ChoiceCase{"CLang", {{"LANG", "C"}}, "en"},
        ChoiceCase{"PosixLang", {{"LANG", "POSIX"}}, "en"},
        ChoiceCase{"CLangWithCodeset", {{"LANG", "C.UTF-8"}}, "en"},
        ChoiceCase{"NoVariables", {}, "en"},
        ChoiceCase{"LcAllWins", {{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "ru"},
        ChoiceCase{"EmptyLcAll", {{"LC_ALL", ""}, {"LANG", "ru_RU.UTF-8"}}, "en"},
        ChoiceCase{"OnlyLcMessages", {{"LC_MESSAGES", "ru_RU.UTF-8"}}, "en"},
        ChoiceCase{"OnlyLanguage", {{"LANGUAGE", "ru:en"}}, "en"},
        ChoiceCase{"AcceptLanguage", {{"HTTP_ACCEPT_LANGUAGE", "ru"}, {"LANG", "en_US.UTF-8"}}, "ru"},
        ChoiceCase{"AcceptLanguageWithQuality",
                   {{"HTTP_ACCEPT_LANGUAGE", "en;q=0.9"}, {"LANG", "ru_RU.UTF-8"}}, "ru"},
        ChoiceCase{"AcceptLanguageQualityIgnored",
                   {{"HTTP_ACCEPT_LANGUAGE", "ru;q=0.9"}, {"LANG", "en_US.UTF-8"}}, "en"},
        ChoiceCase{"OneLetterTag", {{"LANG", "r"}}, "en"},
        ChoiceCase{"ThreeLetterLanguage", {{"LANG", "rus_RU.UTF-8"}}, "ru"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& param_info) {
      return std::string(param_info.param.name);
    });

// Only the first element counts, after any category up to "=", and of it the first two bytes. So
// "messages=ru,en" and "ruby" give "ru", while ",ru" has an empty first element. A lone "r", or a
// second byte that falls inside a character, names no language, and upper-case "RU" matches no
// key. Each of these ends in English.
TEST(LanguageChoice, FirstTagDropsCategoryAndLaterElements) {
  const struct {
    const char* locale;
    const char* language;
  } cases[] = {{"ru-RU,en", "ru"},  {"messages=ru,en", "ru"}, {"=ru", "ru"},   {",ru", "en"},
               {"", "en"},          {"r", "en"},             {"r\xC3\xA9", "en"}, {"\xC3\xA9u", "en"},
               {"RU", "en"},        {"en-US", "en"},         {"ruby", "ru"}};
  for (const auto& c : cases) {
    // A new registry for each case, since the choice made for one would hold for the next.
    LocalizationRegistry registry = with_labels();
    (void)get_string(registry, "edition_field", nullptr, fixed_locale(c.locale));
    EXPECT_EQ(registry.current_language, c.language) << c.locale;
  }
}

// Neither "ru" nor "en" has a bundle, so the first recorded language, "de", is taken.
TEST(LanguageChoice, FirstRecordedLanguageWithoutEnglish) {
  LocalizationRegistry registry = registry_new();
  ASSERT_TRUE(add_resource(registry, "de", "a = Deutsch\n").ok());
  ASSERT_TRUE(add_resource(registry, "fr", "a = Français\n").ok());
  EXPECT_EQ(get_string(registry, "a", nullptr, fixed_locale("ru-RU")), "Deutsch");
  EXPECT_EQ(registry.current_language, "de");
}

TEST(LanguageChoice, NoResourcesMeansNoChoiceAndRetry) {
  LocalizationRegistry registry = registry_new();
  int asked = 0;
  // Counts how often the registry asks for the locale; asked is captured by reference and must
  // outlive the source.
  const LocaleSource counting = [&] {
    ++asked;
    return std::string("ru-RU");
  };
  EXPECT_EQ(get_string(registry, "license_id_field", nullptr, counting), ": {license_id_field}");
  EXPECT_EQ(get_string(registry, "license_id_field", nullptr, counting), ": {license_id_field}");
  EXPECT_EQ(asked, 0);  // no bundle, so the locale is not even read
  ASSERT_TRUE(add_resource(registry, "en", kEnglishResource).ok());
  ASSERT_TRUE(add_resource(registry, "ru", kRussianResource).ok());
  // The earlier failed lookups fixed nothing, so this one reads the locale and finds the Russian
  // bundle.
  EXPECT_EQ(get_string(registry, "license_id_field", nullptr, counting), "Идентификатор лицензии");
  EXPECT_EQ(asked, 1);
  (void)get_string(registry, "license_id_field", nullptr, counting);
  EXPECT_EQ(asked, 1);  // chosen once
}

// The bundle exists but its language was not recorded. With a locale of "fr" and no English there
// is nothing to choose, so even an id held by that bundle is not found.
TEST(LanguageChoice, OnlyConflictingBundlesLeaveChoiceOpen) {
  LocalizationRegistry registry = registry_new();
  ASSERT_FALSE(add_resource(registry, "de", "a = A\na = B\n").ok());
  EXPECT_EQ(get_string(registry, "a", nullptr, fixed_locale("fr")), ": {a}");
  EXPECT_TRUE(registry.current_language.empty());
  // The locale can still pick that bundle directly.
  EXPECT_EQ(get_string(registry, "a", nullptr, fixed_locale("de-AT")), "A");
  EXPECT_EQ(registry.current_language, "de");
}

// English as the default is picked by its bundle, so a conflict that kept it off the list of
// languages does not rule it out.
TEST(LanguageChoice, ConflictingEnglishBundleIsStillChosen) {
  LocalizationRegistry registry = registry_new();
  ASSERT_FALSE(add_resource(registry, "en", "a = A\na = B\n").ok());
  ASSERT_TRUE(add_resource(registry, "de", "a = Deutsch\nb = Nur Deutsch\n").ok());
  EXPECT_EQ(get_string(registry, "a", nullptr, fixed_locale("fr")), "A");
  EXPECT_EQ(registry.current_language, "en");
  // The language is already chosen, so no locale source is needed.
  EXPECT_EQ(get_string(registry, "b"), "Nur Deutsch");  // "de" is a recorded fallback
}

// English is chosen while it is the only bundle. The Russian one arrives later and is ignored,
// although the locale still asks for it.
TEST(LanguageChoice, LaterAddsDoNotChangeChoice) {
  LocalizationRegistry registry = registry_new();
  ASSERT_TRUE(add_resource(registry, "en", kEnglishResource).ok());
  EXPECT_EQ(get_string(registry, "edition_field", nullptr, fixed_locale("ru")), "Edition");
  ASSERT_TRUE(add_resource(registry, "ru", kRussianResource).ok());
  EXPECT_EQ(get_string(registry, "edition_field", nullptr, fixed_locale("ru")), "Edition");
  EXPECT_EQ(registry.current_language, "en");
}

// --- lookup -------------------------------------------------------------------------------

TEST(Lookup, FallsBackToOtherLanguagesQuietly) {
  LocalizationRegistry registry = with_labels();
  // A new id, so the second resource for "en" adds to the bundle without conflict.
  ASSERT_TRUE(add_resource(registry, "en", "only_english = Only English\n").ok());
  StderrCapture capture;
  EXPECT_EQ(get_string(registry, "only_english", nullptr, fixed_locale("ru")), "Only English");
  // Finding the text in another language is no formatting error and leaves no report.
  EXPECT_EQ(capture.finish(), "");
}

// The fallback is tried first, yet the answer names the language the lookup started in.
TEST(Lookup, MissingEverywhereNamesChosenLanguage) {
  LocalizationRegistry registry = with_labels();
  EXPECT_EQ(get_string(registry, "no_such_id", nullptr, fixed_locale("ru")), "ru: {no_such_id}");
}

// The search stops at the first bundle that has the id. The Russian message has only an attribute,
// so there is no value to format, and the English text is not tried.
TEST(Lookup, MessageWithoutValueIsNotFoundEvenIfAnotherLanguageHasIt) {
  LocalizationRegistry registry = with_labels();
  ASSERT_TRUE(add_resource(registry, "ru", "attrs_only =\n    .title = Заголовок\n").ok());
  ASSERT_TRUE(add_resource(registry, "en", "attrs_only = Has a value\n").ok());
  StderrCapture capture;
  EXPECT_EQ(get_string(registry, "attrs_only", nullptr, fixed_locale("ru")), "ru: {attrs_only}");
  EXPECT_EQ(capture.finish(), "");
}

// Fallback goes by the recorded languages. The conflict kept "de" off that list, so its message is
// reached only by naming "de".
TEST(Lookup, ConflictingLanguageIsNoFallback) {
  LocalizationRegistry registry = registry_new();
  ASSERT_TRUE(add_resource(registry, "en", "a = A\n").ok());
  ASSERT_FALSE(add_resource(registry, "de", "only_de = D\nonly_de = again\n").ok());
  EXPECT_EQ(format_message(registry, "en", "only_de"), "en: {only_de}");
  EXPECT_EQ(format_message(registry, "de", "only_de"), "D");
}

TEST(Lookup, FallbackOffStaysInLanguage) {
  LocalizationRegistry registry = with_labels();
  ASSERT_TRUE(add_resource(registry, "en", "only_english = Only English\n").ok());
  // The same id would otherwise be answered from English.
  registry.fallback = false;
  EXPECT_EQ(format_message(registry, "ru", "only_english"), "ru: {only_english}");
}

// A term is hidden from lookup both with and without its hyphen; only other entries can refer to
// it.
TEST(Lookup, TermsAreNoMessages) {
  LocalizationRegistry registry = registry_new();
  ASSERT_TRUE(add_resource(registry, "en", "-brand = Brand\n").ok());
  EXPECT_FALSE(find_message(registry, "en", "-brand"));
  EXPECT_FALSE(find_message(registry, "en", "brand"));
  EXPECT_FALSE(find_message(registry, "xx", "brand"));
  EXPECT_EQ(format_message(registry, "en", "-brand"), "en: {-brand}");
}

// Covers three outcomes that each leave a report: text with a reference left in it, an empty
// result, and a message found through the fallback.
TEST(Lookup, FormattingErrorsAreReportedOnStandardError) {
  LocalizationRegistry registry = registry_new();
  ASSERT_TRUE(add_resource(registry, "en", "hello = Hello, {$name}!\nempty = { $x ->\n   *[a] {\"\"}\n}\n").ok());
  ASSERT_TRUE(add_resource(registry, "ru", "only_ru = {missing}\n").ok());
  StderrCapture capture;
  EXPECT_EQ(format_message(registry, "en", "hello"), "Hello, {$name}!");
  // The unknown $x selects the default variant, whose text is empty, and an empty result is
  // answered like a missing message.
  EXPECT_EQ(format_message(registry, "en", "empty"), "en: {empty}");
  // The report names the language the lookup started in, also after a fallback.
  EXPECT_EQ(format_message(registry, "en", "only_ru"), "{missing}");
  // The reports must follow in the order of the calls, with nothing between them.
  EXPECT_EQ(capture.finish(),
            "Error formatting string, language: en, string_id: hello, errors: [\n"
            "    UnknownVariable {\n"
            "        id: \"name\",\n"
            "    },\n"
            "]\n"
            "Error formatting string, language: en, string_id: empty, errors: [\n"
            "    UnknownVariable {\n"
            "        id: \"x\",\n"
            "    },\n"
            "]\n"
            "Error formatting string, language: en, string_id: only_ru, errors: [\n"
            "    UnknownMessage {\n"
            "        id: \"missing\",\n"
            "    },\n"
            "]\n");
}

TEST(Lookup, ArgumentsReachTheFormatter) {
  LocalizationRegistry registry = registry_new();
  ASSERT_TRUE(add_resource(registry, "en", "hello = Hello, {$name}!\n").ok());
  // Passed by pointer below, so it has to live until the lookup returns.
  const fluent::Args args{{"name", fluent::Value{std::string("Ann")}}};
  EXPECT_EQ(get_string(registry, "hello", &args, fixed_locale("en")), "Hello, Ann!");
}

// Formatting a leads to b and back to a. The repeated reference is not followed again but written
// as "{a}", so the lookup ends.
TEST(Lookup, ReferenceCycleEndsWithReport) {
  LocalizationRegistry registry = registry_new();
  ASSERT_TRUE(add_resource(registry, "en", "a = {b}\nb = {a}\n").ok());
  StderrCapture capture;
  EXPECT_EQ(format_message(registry, "en", "a"), "{a}");
  // Only the word is searched for, so the rest of the report may change without breaking this
  // test.
  EXPECT_NE(capture.finish().find("Cyclic"), std::string::npos);
}

}  // namespace
}  // namespace kwm::l10n
