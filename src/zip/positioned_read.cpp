/*
 * Reads at given offsets with pread, which leaves the descriptor's position alone, so readers can
 * share one descriptor. read_at loops and counts the bytes; read_exact_at turns its short count
 * into an error.
 */
#include "zip/positioned_read.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>

namespace kwm::zip::detail {

namespace {
// Relaxed order is enough, as no other data depends on this count.
std::atomic<std::uint64_t> total_read{0};
}  // namespace

std::uint64_t bytes_read_so_far() { return total_read.load(std::memory_order_relaxed); }

IoError unexpected_eof() {
  return IoError::with_message(IoErrorKind::UnexpectedEof, "failed to fill whole buffer");
}

Result<std::size_t, IoError> read_at(int fd, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  std::size_t done = 0;
  while (done < size) {
    // Written as a subtraction because offset + done could wrap for an offset near 2^64; it also
    // keeps the cast to off_t in range.
    if (offset > kMaxOffset - done) break;  // beyond any file: nothing more to read
    const ssize_t got = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(IoError::from_os(errno));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    total_read.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
  }
  return done;
}

Status<IoError> read_exact_at(int fd, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
  auto got = read_at(fd, offset, buffer, size);
  if (!got) return fail(std::move(got).error());
  if (*got < size) return fail(unexpected_eof());
  return Ok{};
}

}  // namespace kwm::zip::detail
