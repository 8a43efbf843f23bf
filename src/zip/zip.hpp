// Reading one entry of a ZIP archive: stored and bzip2 entries, ZIP64 archives, no encryption.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/error.hpp"
#include "common/file.hpp"
#include "common/io_error.hpp"
#include "common/result.hpp"

namespace kwm::zip {

enum class ErrorKind {
  Io,                  // "i/o error", with the I/O error as its cause
  InvalidArchive,      // "invalid Zip archive: " + detail
  UnsupportedArchive,  // "unsupported Zip archive: " + detail
  FileNotFound,        // "specified file not found in archive"
  InvalidPassword,     // "provided password is incorrect"
};

class Error final : public ChainError {
 public:
  static Error io(IoError cause);
  static Error invalid_archive(std::string detail);
  static Error unsupported_archive(std::string detail);
  static Error file_not_found();
  static Error invalid_password();

  ErrorKind kind() const { return kind_; }
  // The detail text of InvalidArchive and UnsupportedArchive; empty otherwise.
  const std::string& detail() const { return detail_; }
  // The cause of an Io error; nullptr otherwise.
  const IoError* io_error() const { return io_ ? &*io_ : nullptr; }

  bool message(Sink& sink) const override;
  const ChainError* source() const override { return io_error(); }
  // Io(<I/O error>), InvalidArchive("detail"), UnsupportedArchive("detail") or the bare name.
  DebugNode debug_form() const override;

 private:
  Error(ErrorKind kind, std::string detail, std::optional<IoError> io)
      : kind_(kind), detail_(std::move(detail)), io_(std::move(io)) {}

  ErrorKind kind_;
  std::string detail_;
  std::optional<IoError> io_;
};

// Entries larger than this, once decompressed, are refused while they are read.
inline constexpr std::uint64_t kMaxEntrySize = std::uint64_t{64} * 1024 * 1024;

enum class Method : std::uint16_t { Stored = 0, Bzip2 = 12 };

// The content of one entry. It reads through the archive's file, so it must not be used after
// the archive it came from is closed, moved or destroyed.
class EntryReader {
 private:
  friend class Archive;
  friend Result<std::string, IoError> read_entry_text(EntryReader& entry, std::uint64_t size_limit);
  EntryReader() = default;

  int fd_ = -1;
  std::uint64_t file_size_ = 0;
  std::uint64_t data_offset_ = 0;
  std::uint64_t compressed_size_ = 0;
  Method method_ = Method::Stored;
  std::uint32_t crc32_ = 0;
};

// An open archive and its index of entries by name. Owns the file and closes it.
class Archive {
 public:
  // Takes the file over; when opening fails the file is closed before this returns.
  // The file is read with positioned reads, so it must be seekable. However its end records
  // point, the search reads at most a few times the file's size, and its memory grows with the
  // directory headers really parsed, never with a size or count a record claims.
  static Result<Archive, Error> open(File file);

  // The entry whose name equals name byte for byte. When the central directory lists a name
  // more than once, the last listing is the one found.
  Result<EntryReader, Error> open_entry(std::string_view name) const;

  std::size_t entry_count() const { return entries_.size(); }
  void close() { file_.close(); }

  struct EntryRecord {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t local_header_offset = 0;
    bool has_aes_extra = false;
  };

 private:
  Archive(File file, std::uint64_t size, std::unordered_map<std::string, EntryRecord> entries)
      : file_(std::move(file)), file_size_(size), entries_(std::move(entries)) {}

  File file_;
  std::uint64_t file_size_ = 0;
  std::unordered_map<std::string, EntryRecord> entries_;
};

// Reads the whole content, then checks it: a read or decompression failure first, then
// "stream did not contain valid UTF-8", then "Invalid checksum" (both of kind InvalidData).
// Content larger than size_limit is refused with an InvalidData error while it is read.
Result<std::string, IoError> read_entry_text(EntryReader& entry, std::uint64_t size_limit = kMaxEntrySize);

}  // namespace kwm::zip
