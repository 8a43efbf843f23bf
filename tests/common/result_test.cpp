/*
 * Checks that a Result holds either a value or an error, and that move-only values can be taken
 * out of it.
 */
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

kwm::Result<int, std::string> half(int n) {
  if (n % 2 != 0) return kwm::fail(std::string("odd"));
  return n / 2;
}

TEST(Result, HoldsValueOrError) {
  auto even = half(8);
  ASSERT_TRUE(even.ok());
  EXPECT_EQ(*even, 4);
  auto odd = half(3);
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error(), "odd");
}

TEST(Result, SameTypeForValueAndError) {
  // Both sides are strings here, so the type cannot tell them apart; the error is marked by going
  // through fail().
  kwm::Result<std::string, std::string> value(std::string("v"));
  kwm::Result<std::string, std::string> error = kwm::fail(std::string("e"));
  EXPECT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "v");
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.error(), "e");
}

TEST(Result, MovesOutOwnedValues) {
  kwm::Result<std::unique_ptr<int>, int> r(std::make_unique<int>(7));
  // A unique_ptr cannot be copied, so value() has to be called on an rvalue.
  std::unique_ptr<int> owned = std::move(r).value();
  EXPECT_EQ(*owned, 7);
  kwm::Status<int> status = kwm::Ok{};
  EXPECT_TRUE(status.ok());
}

}  // namespace
