/*
 * Checks that a File owns its descriptor: it closes it when destroyed, hands it over when moved,
 * and reports a failed open as the system's error.
 */
#include "common/file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(File, ClosesOnDestruction) {
  int fd = -1;
  {
    auto file = kwm::File::open_read_only("/dev/null");
    ASSERT_TRUE(file.ok());
    fd = file->fd();
    EXPECT_GE(fcntl(fd, F_GETFD), 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
  // fcntl fails with -1 on a closed descriptor. Nothing may be opened in between, or the number
  // could be in use again.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST(File, OpenFailureIsOsError) {
  auto file = kwm::File::open_read_only("/nonexistent/kwm-license-test");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(kwm::message_text(file.error()), "No such file or directory (os error 2)");
}

TEST(File, MoveTransfersOwnership) {
  auto opened = kwm::File::open_read_only("/dev/null");
  ASSERT_TRUE(opened.ok());
  kwm::File first = std::move(opened).value();
  const int fd = first.fd();
  kwm::File second = std::move(first);
  EXPECT_FALSE(first.is_open());
  EXPECT_EQ(second.fd(), fd);
}

}  // namespace
