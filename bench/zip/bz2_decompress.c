/* Floors for the package read benchmark: decodes one bzip2 stream from a file into memory with
   libbz2 and nothing else, and prints its size. With --write-lines it then writes each decoded
   line to standard output with a write(2) of its own, as a line-buffered program does.
   Usage: bz2_decompress [--write-lines] FILE.bz2 */
#include <bzlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Writes text one line (up to and including its newline) per write(2) call. */
static int write_lines(const char* text, size_t size) {
  size_t start = 0;
  while (start < size) {
    const char* newline = memchr(text + start, '\n', size - start);
    size_t end = newline == NULL ? size : (size_t)(newline - text) + 1;
    while (start < end) {
      ssize_t written = write(STDOUT_FILENO, text + start, end - start);
      if (written < 0) return 1;
      start += (size_t)written;
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  const int lines = argc == 3 && strcmp(argv[1], "--write-lines") == 0;
  if (argc != 2 && !lines) {
    fprintf(stderr, "usage: %s [--write-lines] FILE.bz2\n", argv[0]);
    return 2;
  }
  const char* path = argv[argc - 1];
  FILE* in = fopen(path, "rb");
  if (in == NULL) {
    perror(path);
    return 1;
  }
  if (fseek(in, 0, SEEK_END) != 0) return 1;
  const long size = ftell(in);
  if (size < 0 || fseek(in, 0, SEEK_SET) != 0) return 1;
  char* input = malloc((size_t)size + 1);
  if (input == NULL || fread(input, 1, (size_t)size, in) != (size_t)size) return 1;
  fclose(in);

  size_t capacity = (size_t)1 << 20;
  size_t produced = 0;
  char* output = malloc(capacity);
  if (output == NULL) return 1;
  bz_stream stream = {0};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return 1;
  stream.next_in = input;
  stream.avail_in = (unsigned int)size;
  int status = BZ_OK;
  while (status == BZ_OK) {
    if (produced == capacity) {
      capacity *= 2;
      output = realloc(output, capacity);
      if (output == NULL) return 1;
    }
    stream.next_out = output + produced;
    stream.avail_out = (unsigned int)(capacity - produced);
    status = BZ2_bzDecompress(&stream);
    produced = capacity - stream.avail_out;
    if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out > 0) break;
  }
  BZ2_bzDecompressEnd(&stream);
  if (status != BZ_STREAM_END) {
    fprintf(stderr, "bzip2 error %d\n", status);
    return 1;
  }
  int result = 0;
  if (lines) {
    result = write_lines(output, produced);
  } else {
    printf("%zu bytes\n", produced);
  }
  free(output);
  free(input);
  return result;
}
