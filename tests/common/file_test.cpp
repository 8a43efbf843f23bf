#include "common/file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

// The open does not wait for a FIFO's writer, yet what it gives blocks on reads as usual.
TEST(File, OpenedDescriptorBlocks) {
  const std::string fifo = "/tmp/kwm-file-test-fifo-" + std::to_string(::getpid());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer, so that the open cannot hang the test whatever the code does.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    auto file = kwm::File::open_read_only(path);
    ASSERT_TRUE(file.ok()) << path;
    EXPECT_EQ(fcntl(file->fd(), F_GETFL) & O_NONBLOCK, 0) << path;
  }
  ::close(writer);
  ::unlink(fifo.c_str());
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
