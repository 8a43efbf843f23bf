// Positioned reads on a descriptor, shared by the archive index and the entry readers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/io_error.hpp"
#include "common/result.hpp"

namespace kwm::zip::detail {

// Reads up to size bytes at offset, fewer only at the end of the file. Retries interrupted and
// partial reads.
Result<std::size_t, IoError> read_at(int fd, std::uint64_t offset, unsigned char* buffer, std::size_t size);

// Reads exactly size bytes at offset; a file that ends first gives the UnexpectedEof error
// "failed to fill whole buffer".
Status<IoError> read_exact_at(int fd, std::uint64_t offset, unsigned char* buffer, std::size_t size);

IoError unexpected_eof();

// Bytes that read_at has read in this process so far, over every descriptor. Tests use it to
// see how much of a file an operation really read.
std::uint64_t bytes_read_so_far();

inline std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

}  // namespace kwm::zip::detail
