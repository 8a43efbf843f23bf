/* Baseline for the package read benchmark: decodes one bzip2 stream from a file into memory
   with libbz2 and nothing else. Usage: bz2_decompress FILE.bz2 */
#include <bzlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.bz2\n", argv[0]);
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) {
    perror(argv[1]);
    return 1;
  }
  if (fseek(in, 0, SEEK_END) != 0) return 1;
  const long size = ftell(in);
  if (size < 0 || fseek(in, 0, SEEK_SET) != 0) return 1;
  /* The extra byte keeps the request above zero for an empty file; malloc(0) may return NULL,
     which would look like a failure here. */
  char* input = malloc((size_t)size + 1);
  if (input == NULL || fread(input, 1, (size_t)size, in) != (size_t)size) return 1;
  fclose(in);

  size_t capacity = (size_t)1 << 20;
  size_t produced = 0;
  char* output = malloc(capacity);
  if (output == NULL) return 1;
  /* Zeroed allocator fields make libbz2 use malloc and free, so they have to be set before the
     init call. */
  bz_stream stream = {0};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return 1;
  stream.next_in = input;
  stream.avail_in = (unsigned int)size;
  int status = BZ_OK;
  while (status == BZ_OK) {
    /* Doubles only when full: 3 MiB of output takes the buffer from 1 to 2 to 4 MiB. realloc may
       move it, so next_out is computed afresh on each pass. */
    if (produced == capacity) {
      capacity *= 2;
      output = realloc(output, capacity);
      if (output == NULL) return 1;
    }
    stream.next_out = output + produced;
    stream.avail_out = (unsigned int)(capacity - produced);
    status = BZ2_bzDecompress(&stream);
    produced = capacity - stream.avail_out;
    /* Input used up with output room left means the stream is cut short. Without this break the
       loop would spin on BZ_OK; the check below then reports error 0. */
    if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out > 0) break;
  }
  BZ2_bzDecompressEnd(&stream);
  if (status != BZ_STREAM_END) {
    fprintf(stderr, "bzip2 error %d\n", status);
    return 1;
  }
  printf("%zu bytes\n", produced);
  free(output);
  free(input);
  return 0;
}
