/*
 * Moves, opens and closes the owned descriptor; fd_ is -1 whenever nothing is owned, so a second
 * close() does nothing.
 */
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
  int fd;
  // A signal can interrupt open(); only that failure is retried.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(IoError::from_os(errno));
  return File(fd);
}

void File::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace kwm
