/*
 * Assembles a ZIP archive in memory and, separately, writes content to a file for tests to use.
 * Each entry's local header and data go straight into the archive, while its directory record
 * collects in a second string that is appended after the last entry. The end record then gives the
 * directory's size and position.
 */
#include "stored_zip.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace kwm::testing {

namespace {

// Low byte first, as ZIP requires, so put32 of 0x04034b50 writes 50 4B 03 04. Bits above the lower
// sixteen are dropped.
void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string archive;
  std::string directory;
  for (const auto& [name, content] : entries) {
    // Taken before the header is written, because the directory must point at the header's first
    // byte. After a first entry named "a" with 5 bytes of content, the next offset is 30 + 1 + 5 =
    // 36.
    const auto offset = static_cast<std::uint32_t>(archive.size());
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    const auto size = static_cast<std::uint32_t>(content.size());
    const auto name_length = static_cast<std::uint32_t>(name.size());

    put32(archive, 0x04034b50);
    put16(archive, 20);  // version needed
    put16(archive, 0);   // flags
    put16(archive, 0);   // method: stored
    put16(archive, 0);   // time
    put16(archive, 0x21);  // date: 1980-01-01
    put32(archive, crc);
    // Compressed and uncompressed size are equal for stored data.
    put32(archive, size);
    put32(archive, size);
    put16(archive, name_length);
    put16(archive, 0);
    archive += name;
    archive += content;

    put32(directory, 0x02014b50);
    put16(directory, 20);  // version made by
    put16(directory, 20);  // version needed
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, name_length);
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += name;
  }
  // Must be read before the directory is appended, or it would point past it.
  const auto directory_offset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  put32(archive, 0x06054b50);
  put16(archive, 0);
  put16(archive, 0);
  put16(archive, static_cast<std::uint32_t>(entries.size()));
  put16(archive, static_cast<std::uint32_t>(entries.size()));
  put32(archive, static_cast<std::uint32_t>(directory.size()));
  put32(archive, directory_offset);
  put16(archive, 0);
  return archive;
}

std::string write_temp_file(const std::string& name, const std::string& content) {
  const char* dir = std::getenv("TEST_TMPDIR");
  // The process id keeps test programs running at the same time apart. Within one process, a
  // repeated name overwrites the earlier file.
  std::string path = std::string(dir ? dir : "/tmp") + "/kwm-license-e2e-" + std::to_string(::getpid()) + "-" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace kwm::testing
