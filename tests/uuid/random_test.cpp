#include "uuid/random_internal.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kwm::uuid {
namespace {

// A scripted getrandom: each step either gives up to `count` bytes of `fill` or fails with
// `error`. A plain function is needed, so the script lives in a global for one test at a time.
struct Step {
  long count;  // bytes to give at most; -1 fails
  int error;
};

std::vector<Step> script;
std::size_t next_step = 0;
std::vector<std::size_t> asked;  // the length of every call

long scripted_getrandom(void* buffer, std::size_t length) {
  asked.push_back(length);
  // Past the end of the script the call fails, so a loop that asks too often stops, and the extra
  // length shows up in `asked`.
  const Step step = next_step < script.size() ? script[next_step] : Step{-1, EIO};
  ++next_step;
  if (step.count < 0) {
    errno = step.error;
    return -1;
  }
  // Never more than was asked: a step of 100 with 6 bytes missing gives 6.
  const std::size_t given = std::min(length, static_cast<std::size_t>(step.count));
  std::memset(buffer, 0xAB, given);
  return static_cast<long>(given);
}

struct GetrandomCase {
  const char* name;
  std::vector<Step> steps;
  GetrandomOutcome outcome;
  int error_number;                  // for Failed
  std::vector<std::size_t> lengths;  // asked of the calls, in order
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const GetrandomCase& c, std::ostream* os) { *os << c.name; }

class GetrandomLoopTest : public testing::TestWithParam<GetrandomCase> {};

TEST_P(GetrandomLoopTest, AsksAgainForWhatIsMissing) {
  const GetrandomCase& c = GetParam();
  script = c.steps;
  next_step = 0;
  asked.clear();
  // Starts as zeros, so a byte that was skipped cannot pass for the 0xAB fill.
  std::array<std::uint8_t, 16> out{};
  // An unlikely number, so a failure path that leaves it unset is noticed, also where 0 is
  // expected.
  RandomFailure failure{12345};
  EXPECT_EQ(fill_by_getrandom(out, scripted_getrandom, &failure), c.outcome);
  EXPECT_EQ(asked, c.lengths);
  if (c.outcome == GetrandomOutcome::Failed) {
    EXPECT_EQ(failure.error_number, c.error_number);
  }
  if (c.outcome == GetrandomOutcome::Filled) {
    for (const std::uint8_t byte : out) EXPECT_EQ(byte, 0xAB);
  }
}

// The lengths show how the loop goes on: 5 and 5 bytes given leave 16, 11, 6 to ask for, and an
// interrupted call is repeated with the same length. ENOSYS is reported apart from other errors. A
// call that gives nothing counts as a failure, since repeating it might not end.
INSTANTIATE_TEST_SUITE_P(
    Scripts, GetrandomLoopTest,
    testing::Values(
        GetrandomCase{"whole", {{16, 0}}, GetrandomOutcome::Filled, 0, {16}},
        GetrandomCase{"partial", {{5, 0}, {5, 0}, {100, 0}}, GetrandomOutcome::Filled, 0,
                      {16, 11, 6}},
        GetrandomCase{"interrupted", {{-1, EINTR}, {3, 0}, {-1, EINTR}, {16, 0}},
                      GetrandomOutcome::Filled, 0, {16, 16, 13, 13}},
        GetrandomCase{"unavailable", {{-1, ENOSYS}}, GetrandomOutcome::Unavailable, 0, {16}},
        GetrandomCase{"failed", {{4, 0}, {-1, EFAULT}}, GetrandomOutcome::Failed, EFAULT,
                      {16, 12}},
        GetrandomCase{"failed without errno", {{-1, 0}}, GetrandomOutcome::Failed, 0, {16}},
        GetrandomCase{"gives nothing", {{0, 0}}, GetrandomOutcome::Failed, 0, {16}}));

TEST(RandomDevices, FillsFromUrandomOnceRandomIsReadable) {
  std::array<std::uint8_t, 64> out{};
  const Status<RandomFailure> filled = fill_from_devices(out, "/dev/random", "/dev/urandom");
  ASSERT_TRUE(filled.ok()) << random_failure_text(filled.error());
  // With 64 random bytes, all zeros by chance is out of the question, so one nonzero byte is
  // enough to show that the buffer was written.
  bool any_nonzero = false;
  for (const std::uint8_t byte : out) any_nonzero = any_nonzero || byte != 0;
  EXPECT_TRUE(any_nonzero);
}

TEST(RandomDevices, Failures) {
  std::array<std::uint8_t, 16> out{};
  // The second device exists, so the error number can only come from the first path.
  const Status<RandomFailure> missing = fill_from_devices(out, "/nonexistent/random", "/dev/urandom");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().error_number, ENOENT);
  // A device that ends gives no more bytes and no error number.
  const Status<RandomFailure> ended = fill_from_devices(out, "/dev/random", "/dev/null");
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error().error_number, 0);
}

// Known numbers get the system's text and unknown positive ones a numbered form. Zero and negative
// values are not error numbers and share one message.
TEST(RandomFailureText, Forms) {
  EXPECT_EQ(random_failure_text({ENOENT}), "No such file or directory");
  EXPECT_EQ(random_failure_text({99999}), "OS Error: 99999");
  EXPECT_EQ(random_failure_text({0}), "errno: did not return a positive value");
  EXPECT_EQ(random_failure_text({-1}), "errno: did not return a positive value");
}

TEST(OsRandomSource, FillsAndDiffers) {
  std::array<std::uint8_t, 32> first{};
  std::array<std::uint8_t, 32> second{};
  ASSERT_TRUE(os_random_source().fill(first).ok());
  ASSERT_TRUE(os_random_source().fill(second).ok());
  // Two equal draws of 32 bytes would have a chance of 1 in 2^256, so equality means the source
  // repeats itself.
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace kwm::uuid
