/* The floor for a whole run: open the package, read it whole, write 20 lines. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  char buffer[65536];
  size_t total = 0;
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) total += (size_t)n;
  close(fd);
  char line[64];
  for (int i = 0; i < 20; ++i) {
    int length = snprintf(line, sizeof line, "Line %d: %zu\n", i, total);
    if (write(STDOUT_FILENO, line, (size_t)length) != length) return 1;
  }
  return 0;
}
