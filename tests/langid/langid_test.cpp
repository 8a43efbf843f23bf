#include "langid/langid.hpp"
#include "support/print.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kwm::langid {
namespace {

struct ValidCase {
  const char* text;
  const char* canonical;
};

void PrintTo(const ValidCase& c, std::ostream* os) { *os << kwm::test_support::quoted(c.text); }

class ValidIdentifier : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidIdentifier, ParsesToCanonicalForm) {
  const ValidCase& c = GetParam();
  const auto parsed = parse_language_identifier(c.text);
  ASSERT_TRUE(parsed.ok()) << c.text;
  EXPECT_EQ(parsed->to_string(), c.canonical) << c.text;
}

// Canonical case goes by position: language lower, script with one leading capital, region upper,
// variants lower, and '_' is read as '-'. Thus SR_LATN_rs becomes sr-Latn-RS. The four-character
// variants 1996 and 1234 begin with a digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidIdentifier,
    ::testing::Values(ValidCase{"en", "en"}, ValidCase{"EN", "en"}, ValidCase{"rus", "rus"},
                      ValidCase{"und", "und"}, ValidCase{"abcde", "abcde"}, ValidCase{"abcdefgh", "abcdefgh"},
                      ValidCase{"en-US", "en-US"}, ValidCase{"en_us", "en-US"}, ValidCase{"EN_us", "en-US"},
                      ValidCase{"es-419", "es-419"}, ValidCase{"sr-latn", "sr-Latn"},
                      ValidCase{"SR_LATN_rs", "sr-Latn-RS"}, ValidCase{"zh-Hant-TW", "zh-Hant-TW"},
                      ValidCase{"de-DE-1996", "de-DE-1996"}, ValidCase{"sl-ROZAJ-biske", "sl-rozaj-biske"},
                      ValidCase{"ca-ES-Valencia", "ca-ES-valencia"}, ValidCase{"en-Latn-1234", "en-Latn-1234"},
                      ValidCase{"en-abcde678", "en-abcde678"}, ValidCase{"en-US_posix", "en-US-posix"}));

struct InvalidCase {
  const char* text;
  LanguageIdErrorKind kind;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << kwm::test_support::quoted(c.text); }

class InvalidIdentifier : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidIdentifier, ReportsKind) {
  const InvalidCase& c = GetParam();
  const auto parsed = parse_language_identifier(c.text);
  ASSERT_FALSE(parsed.ok()) << c.text;
  EXPECT_EQ(parsed.error().kind(), c.kind) << c.text;
}

constexpr auto kLanguage = LanguageIdErrorKind::InvalidLanguage;
constexpr auto kSubtag = LanguageIdErrorKind::InvalidSubtag;

// A fault in the first subtag gives kLanguage, a later one kSubtag. A space separates nothing, so
// "en US" is one bad language text, whereas "en-U S" fails in its second subtag. Order counts as
// well: Latn is refused after US, and US after 1996.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidIdentifier,
    ::testing::Values(InvalidCase{"", kLanguage}, InvalidCase{"e", kLanguage}, InvalidCase{"root", kLanguage},
                      InvalidCase{"abcdefghi", kLanguage}, InvalidCase{"e1", kLanguage},
                      InvalidCase{"-en", kLanguage}, InvalidCase{"_", kLanguage}, InvalidCase{"Latn-RS", kLanguage},
                      InvalidCase{"x-private", kLanguage}, InvalidCase{"\xD1\x80\xD1\x83", kLanguage},
                      InvalidCase{"en-", kSubtag}, InvalidCase{"en--US", kSubtag}, InvalidCase{"en-US-", kSubtag},
                      InvalidCase{"en-U", kSubtag}, InvalidCase{"en-USA", kSubtag}, InvalidCase{"en-12", kSubtag},
                      InvalidCase{"en-US-Latn", kSubtag}, InvalidCase{"en-US-GB", kSubtag},
                      InvalidCase{"en-Latn-Cyrl", kSubtag}, InvalidCase{"en-1996-US", kSubtag},
                      InvalidCase{"en-US-abcd", kSubtag}, InvalidCase{"en-Latn-Latn", kSubtag}, InvalidCase{"en-abcdefghi", kSubtag},
                      InvalidCase{"en-u-ca-buddhist", kSubtag}, InvalidCase{"en US", kLanguage}, InvalidCase{"en-U S", kSubtag},
                      InvalidCase{"en-US.UTF-8", kSubtag}));

TEST(LanguageIdentifier, KeepsSubtagsApart) {
  const auto parsed = parse_language_identifier("ZH_hant_tw_1996_ABCDE");
  ASSERT_TRUE(parsed.ok());
  // Built from separate fields, so a subtag stored in the wrong one shows up even where the joined
  // text would look the same.
  const LanguageIdentifier expected{"zh", "Hant", "TW", {"1996", "abcde"}};
  EXPECT_EQ(*parsed, expected);
}

TEST(LanguageIdError, MessagesAndNoSource) {
  struct Case {
    LanguageIdErrorKind kind;
    const char* message;
  };
  for (const Case& c : {Case{kLanguage, "Parser error: The given language subtag is invalid"},
                        Case{kSubtag, "Parser error: Invalid subtag"},
                        Case{LanguageIdErrorKind::Unknown, "Unknown error"}}) {
    const LanguageIdError error(c.kind);
    EXPECT_EQ(message_text(error), c.message);
    EXPECT_EQ(error.source(), nullptr);
  }
  // The numeric values are pinned, so reordering the enumerators fails here.
  EXPECT_EQ(static_cast<int>(kLanguage), 0);
  EXPECT_EQ(static_cast<int>(kSubtag), 1);
  EXPECT_EQ(static_cast<int>(LanguageIdErrorKind::Unknown), 2);
}

}  // namespace
}  // namespace kwm::langid
