/*
 * Writes text straight to file descriptors, going around stdio; the print functions turn an error
 * number from write_all into a fatal stop.
 */
#include "common/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/io_error.hpp"

namespace kwm {

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      // EINTR means nothing was written, so the same bytes can be sent again.
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this, a call that makes no progress would loop forever.
    if (written == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void fatal_stop(std::string_view place, std::string_view message) {
  std::string line = "kwm-license: fatal error at ";
  line += place;
  line += ": ";
  line += message;
  line += '\n';
  (void)write_all(STDERR_FILENO, line);
  ::_exit(kFatalExitStatus);
}

namespace {

// Reports through fatal_stop, not print_stderr, so a failing standard error cannot lead back here.
[[noreturn]] void failed_printing(std::string_view stream, int error_number) {
  std::string message = "failed printing to ";
  message += stream;
  message += ": ";
  message += os_error_text(error_number);
  fatal_stop("standard stream output", message);
}

}  // namespace

void print_stdout(std::string_view text) {
  if (const int error = write_all(STDOUT_FILENO, text)) failed_printing("stdout", error);
}

void print_stderr(std::string_view text) {
  if (const int error = write_all(STDERR_FILENO, text)) failed_printing("stderr", error);
}

}  // namespace kwm
