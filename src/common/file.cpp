#include "common/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kwm {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

Result<File, IoError> File::open_read_only(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO that has no writer (or a device that waits for a line)
  // would wait; the flag is cleared right after, so reads block as usual.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(IoError::from_os(errno));
  File file(fd);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return fail(IoError::from_os(errno));
  return file;
}

void File::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace kwm
