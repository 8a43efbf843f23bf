// Fuzzer input as an open file: an anonymous in-memory file holding the bytes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/file.hpp"

namespace kwm::fuzz {

// An input that starts with this byte describes a file far larger than itself, whose unwritten
// parts are holes that read as zeros: after the marker come the hole's size (5 bytes,
// little-endian, so up to 1 TiB) and the head's length (2 bytes, little-endian); the head is
// written at offset 0 and the rest of the input right after the hole. Any other input is the
// file's bytes as they are.
inline constexpr std::uint8_t kSparseMarker = 0xFE;
inline constexpr std::size_t kSparseHeaderSize = 8;

namespace detail {

inline void write_all_at(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (wrote <= 0) std::abort();
    done += static_cast<std::size_t>(wrote);
  }
}

}  // namespace detail

inline File memory_file(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  File file(fd);
  if (size < kSparseHeaderSize || data[0] != kSparseMarker) {
    detail::write_all_at(fd, data, size, 0);
    return file;
  }
  std::uint64_t hole = 0;
  for (int i = 5; i >= 1; --i) hole = (hole << 8) | data[i];
  const std::size_t body_size = size - kSparseHeaderSize;
  const std::uint8_t* body = data + kSparseHeaderSize;
  std::size_t head = static_cast<std::size_t>(data[6]) | (static_cast<std::size_t>(data[7]) << 8);
  if (head > body_size) head = body_size;
  detail::write_all_at(fd, body, head, 0);
  detail::write_all_at(fd, body + head, body_size - head, head + hole);
  if (::ftruncate(fd, static_cast<off_t>(head + hole + (body_size - head))) != 0) std::abort();
  return file;
}

}  // namespace kwm::fuzz
