#include "uuid/uuid.hpp"
#include "support/uuid_text.hpp"
#include "uuid/random_internal.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

namespace kwm::uuid {
namespace {

struct ParseCase {
  std::string text;
  std::optional<std::string> normal;  // none: refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. A failing row then shows its quoted input rather than a dump of the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Braces and the lower-case urn:uuid: prefix are accepted only around the hyphenated form, never
// around 32 bare digits. Several refused rows have the length of a valid form, so counting
// characters is not enough: 32 digits followed by four hyphens also make 36.
const ParseCase kParseCases[] = {
    {"0123456789ABCDEF0123456789ABCDEF", "01234567-89ab-cdef-0123-456789abcdef"},
    {"0123456789abcdef0123456789abcdef", "01234567-89ab-cdef-0123-456789abcdef"},
    {"A1b2C3d4-E5f6-4789-8aBc-DEF012345678", "a1b2c3d4-e5f6-4789-8abc-def012345678"},
    {"{a1b2c3d4-e5f6-4789-8abc-def012345678}", "a1b2c3d4-e5f6-4789-8abc-def012345678"},
    {"{A1B2C3D4-E5F6-4789-8ABC-DEF012345678}", "a1b2c3d4-e5f6-4789-8abc-def012345678"},
    {"urn:uuid:a1b2c3d4-e5f6-4789-8abc-def012345678", "a1b2c3d4-e5f6-4789-8abc-def012345678"},
    {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
    {"00000000000000000000000000000000", "00000000-0000-0000-0000-000000000000"},
    // Version and variant are not examined.
    {"ffffffff-ffff-ffff-ffff-ffffffffffff", "ffffffff-ffff-ffff-ffff-ffffffffffff"},
    {"", std::nullopt},
    {"URN:uuid:a1b2c3d4-e5f6-4789-8abc-def012345678", std::nullopt},
    {"urn:UUID:a1b2c3d4-e5f6-4789-8abc-def012345678", std::nullopt},
    {"urn:uuid:a1b2c3d4e5f647898abcdef012345678", std::nullopt},
    {"{0123456789abcdef0123456789abcdef}", std::nullopt},
    {"(a1b2c3d4-e5f6-4789-8abc-def012345678)", std::nullopt},
    {"{a1b2c3d4-e5f6-4789-8abc-def012345678", std::nullopt},
    {" a1b2c3d4-e5f6-4789-8abc-def012345678", std::nullopt},
    {"a1b2c3d4-e5f6-4789-8abc-def012345678 ", std::nullopt},
    {"a1b2c3d4-e5f6-4789-8abc-def01234567", std::nullopt},
    {"a1b2c3d-4e5f6-4789-8abc-def012345678", std::nullopt},
    {"a1b2c3d4-e5f64-789-8abc-def012345678", std::nullopt},
    {"a1b2c3d4-e5f6-4789-8abc-def01234567g", std::nullopt},
    {"a1b2c3d4-e5f6-4789-8abc+def012345678", std::nullopt},
    {"0123456789abcdef0123456789abcdeg", std::nullopt},
    {"0123456789abcdef0123456789abcde", std::nullopt},
    {"a1b2c3d4-e5f6-4789-8abc-def0123456-8", std::nullopt},
    {"a1b2c3d4e5f647898abcdef012345678----", std::nullopt},
    {"+1b2c3d4-e5f6-4789-8abc-def012345678", std::nullopt},
};

class UuidParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(UuidParseTest, NormalFormOrRefusal) {
  const ParseCase& c = GetParam();
  const std::optional<Uuid> parsed = parse(c.text);
  if (c.normal) {
    // Must stop the test here, since reading an empty optional on the next line would be
    // undefined.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(format(*parsed), *c.normal);
  } else {
    EXPECT_FALSE(parsed.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, UuidParseTest, testing::ValuesIn(kParseCases));

using kwm::test_support::is_version4_text;

TEST(UuidV4, VersionAndVariantBitsOverEveryByteValue) {
  // The counter is wider than a byte because a std::uint8_t would wrap from 255 to 0 and the loop
  // would not end.
  for (unsigned value = 0; value < 256; ++value) {
    std::array<std::uint8_t, 16> bytes;
    bytes.fill(static_cast<std::uint8_t>(value));
    const Uuid uuid = v4_from_bytes(bytes);
    // The version takes the high half of byte 6 and the variant the top two bits of byte 8; the
    // other bits must survive. An input of 0xFF gives 0x4F and 0xBF, an input of 0x00 gives 0x40
    // and 0x80.
    EXPECT_EQ(uuid.bytes[6] & 0xF0, 0x40);
    EXPECT_EQ(uuid.bytes[6] & 0x0F, value & 0x0F);
    EXPECT_EQ(uuid.bytes[8] & 0xC0, 0x80);
    EXPECT_EQ(uuid.bytes[8] & 0x3F, value & 0x3F);
    EXPECT_TRUE(is_version4_text(format(uuid))) << format(uuid);
  }
}

TEST(UuidV4, NewValuesFromTheSystemDiffer) {
  const std::string first = format(new_v4());
  const std::string second = format(new_v4());
  EXPECT_TRUE(is_version4_text(first)) << first;
  EXPECT_TRUE(is_version4_text(second)) << second;
  EXPECT_NE(first, second);
}

class FixedBytes final : public RandomSource {
 public:
  Status<RandomFailure> fill(std::span<std::uint8_t> out) override {
    // Sixteen bytes run from 0xF0 to 0xFF; a longer span would wrap to 0x00.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(0xF0 + i);
    return Ok{};
  }
};

class FailingSource final : public RandomSource {
 public:
  explicit FailingSource(int error_number) : error_number_(error_number) {}
  Status<RandomFailure> fill(std::span<std::uint8_t>) override {
    return fail(RandomFailure{error_number_});
  }

 private:
  int error_number_;
};

// Puts a source in place for one scope.
class ScopedSource {
 public:
  // The displaced source is kept for the destructor to put back. The new one is borrowed, so
  // declare it before the scope and it will outlive its use.
  explicit ScopedSource(RandomSource* source) : previous_(replace_random_source(source)) {}
  ~ScopedSource() { replace_random_source(previous_); }
  // A copy would restore the previous source twice, the first time while the other scope still
  // relies on its own.
  ScopedSource(const ScopedSource&) = delete;
  ScopedSource& operator=(const ScopedSource&) = delete;

 private:
  RandomSource* previous_;
};

TEST(UuidV4, DrawsFromTheReplacedSource) {
  FixedBytes fixed;
  ScopedSource scope(&fixed);
  // Only two bytes differ from the source: f6 becomes 46 for the version and f8 becomes b8 for the
  // variant.
  EXPECT_EQ(format(new_v4()), "f0f1f2f3-f4f5-46f7-b8f9-fafbfcfdfeff");
}

struct FatalCase {
  int error_number;
  // Pasted into a regular expression below, so special characters would need escaping.
  const char* text;
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << "errno " << c.error_number; }

class UuidFatalStopTest : public testing::TestWithParam<FatalCase> {};

TEST_P(UuidFatalStopTest, FailingSourceEndsTheProcess) {
  // This style starts the test binary afresh for the child, which repeats the setup below before
  // it reaches the fatal call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FatalCase& c = GetParam();
  FailingSource failing(c.error_number);
  ScopedSource scope(&failing);
  EXPECT_EXIT((void)new_v4(), testing::ExitedWithCode(101),
              std::string("^kwm-license: fatal error at [^\n]+: could not retrieve random bytes "
                          "for uuid: ") +
                  c.text + "\n$");
}

INSTANTIATE_TEST_SUITE_P(Failures, UuidFatalStopTest,
                         testing::Values(FatalCase{EFAULT, "Bad address"},
                                         FatalCase{EIO, "Input/output error"},
                                         FatalCase{99999, "OS Error: 99999"},
                                         FatalCase{0, "errno: did not return a positive value"},
                                         FatalCase{-3, "errno: did not return a positive value"}));

}  // namespace
}  // namespace kwm::uuid
