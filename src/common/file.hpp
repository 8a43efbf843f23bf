// An open file descriptor owned by one value; closed when the owner goes away.
#pragma once

#include <string>

#include "common/io_error.hpp"
#include "common/result.hpp"

namespace kwm {

class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  // Opens for reading only: no creation, no truncation, close-on-exec, never the controlling
  // terminal. The open itself never waits (a FIFO without a writer, say); reads do, as usual.
  static Result<File, IoError> open_read_only(const std::string& path);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void close();

 private:
  int fd_ = -1;
};

}  // namespace kwm
