// Process entry: makes the standard descriptors safe to use, then runs the viewer.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "common/output.hpp"
#include "viewer/main_flow.hpp"

namespace {

// A descriptor 0, 1 or 2 that is not open gets /dev/null, so that no file the program opens
// later takes its number.
void open_missing_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  open_missing_standard_descriptors();
  signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  try {
    kwm::viewer::viewer_main(argc, argv);
  } catch (const std::bad_alloc&) {
    // Reading the package reports memory running out in its error chain; this is the last
    // stop for the rest (printing, localization). The text is fixed, so writing it allocates
    // nothing.
    (void)kwm::write_all(STDERR_FILENO, "kwm-license: out of memory\n");
    ::_exit(1);
  }
  return 0;
}
