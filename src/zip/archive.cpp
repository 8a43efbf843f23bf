/*
 * Finds and indexes the central directory of a ZIP file, then opens single entries from that
 * index. Archive::open searches the file's tail backwards for end records; read_end_record, with
 * read_zip64_records where needed, turns a candidate into a directory location, and
 * parse_directory turns the bytes there into a map from name to entry. open_entry works from that
 * map and reads only the entry's local header, to learn where its data starts. Reads go through
 * one descriptor at explicit offsets, and offsets and sizes are checked by subtraction so that
 * values from the file cannot wrap around.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "zip/positioned_read.hpp"
#include "zip/zip.hpp"

namespace kwm::zip {

namespace {

using detail::le16;
using detail::le32;
using detail::le64;

// Signatures are compared as little-endian numbers: 0x06054b50 stands in the file as the bytes 50
// 4b 05 06.
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;

constexpr std::size_t kEndRecordSize = 22;
// The end record stores its comment length in 16 bits, which bounds how far from the end of the
// file the record can start.
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;  // without the extensible data sector
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kAesExtraId = 0x9901;
constexpr std::uint16_t kEncryptedFlag = 0x0001;

// Where the central directory lies, as an end record (and its ZIP64 records) tell it.
struct DirectoryLocation {
  std::uint64_t entry_count = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;  // the directory must end at or before this offset
};

// The outcome of one end-record candidate: the directory's location, an error that ends the
// search, or nothing when the candidate is to be passed over for an earlier one.
struct CandidateOutcome {
  std::optional<DirectoryLocation> location;
  std::optional<Error> error;
};

CandidateOutcome stop_with(Error error) { return {std::nullopt, std::move(error)}; }
CandidateOutcome pass_over() { return {}; }

Error invalid(const char* detail) { return Error::invalid_archive(detail); }

// Goes from the end record back to the locator just before it, and from there to the ZIP64 end
// record. Each failure is an error, not a pass-over: Archive::open remembers it as a refusal and
// tries earlier candidates, unless it is an I/O error.
CandidateOutcome read_zip64_records(int fd, std::uint64_t end_record_offset, std::uint64_t entries_in_end_record) {
  if (end_record_offset < kZip64LocatorSize) return stop_with(invalid("EOCD64 Locator does not fit in file"));
  const std::uint64_t locator_offset = end_record_offset - kZip64LocatorSize;
  unsigned char locator[kZip64LocatorSize];
  if (auto read = detail::read_exact_at(fd, locator_offset, locator, sizeof locator); !read) {
    return stop_with(Error::io(std::move(read).error()));
  }
  if (le32(locator) != kZip64LocatorSignature) {
    return stop_with(invalid("Invalid zip64 locator digital signature header"));
  }
  const std::uint32_t record_disk = le32(locator + 4);
  const std::uint64_t record_offset = le64(locator + 8);
  const std::uint32_t disk_count = le32(locator + 16);
  // A count of 0 is accepted like 1.
  if (disk_count > 1) return stop_with(invalid("Multi-disk ZIP files are not supported"));
  // The first comparison keeps the subtraction from wrapping. With the end record at 1000 the
  // locator is at 980, so the record may start at 924 at the latest.
  if (record_offset > locator_offset || locator_offset - record_offset < kZip64EndRecordSize) {
    return stop_with(invalid("Invalid EOCD64 Locator CD offset"));
  }
  unsigned char record[kZip64EndRecordSize];
  if (auto read = detail::read_exact_at(fd, record_offset, record, sizeof record); !read) {
    return stop_with(Error::io(std::move(read).error()));
  }
  if (le32(record) != kZip64EndRecordSignature) return stop_with(invalid("Could not find EOCD64"));
  const std::uint64_t remaining_size = le64(record + 4);
  // The size field leaves out the 4-byte signature and its own 8 bytes, hence the 12; the smallest
  // valid value is 56 - 12 = 44.
  if (remaining_size < kZip64EndRecordSize - 12) return stop_with(invalid("Low EOCD64 record size"));
  if (remaining_size > locator_offset - record_offset - 12) {
    return stop_with(invalid("EOCD64 extends beyond EOCD64 locator"));
  }
  // The record has to reach exactly to the locator, with no gap: a record at 924 and a locator at
  // 980 require 44.
  if (remaining_size != locator_offset - record_offset - 12) {
    return stop_with(invalid("Invalid EOCD64: inconsistent length"));
  }
  const std::uint32_t this_disk = le32(record + 16);
  const std::uint32_t directory_disk = le32(record + 20);
  const std::uint64_t entries_on_disk = le64(record + 24);
  const std::uint64_t entries_total = le64(record + 32);
  if (this_disk != record_disk) return stop_with(invalid("Invalid EOCD64: inconsistency with Locator data"));
  if (this_disk != 0 || directory_disk != 0) return stop_with(invalid("Multi-disk ZIP files are not supported"));
  // 0xFFFF in the end record means that the count is held here; a smaller value must agree with
  // the 64-bit total.
  if (entries_on_disk != entries_total ||
      (entries_in_end_record != 0xFFFF && entries_in_end_record != entries_total)) {
    return stop_with(invalid("Invalid EOCD64: inconsistent number of files"));
  }
  DirectoryLocation location;
  location.entry_count = entries_total;
  location.size = le64(record + 40);
  location.offset = le64(record + 48);
  // The directory has to end before the ZIP64 record, not merely before the end record.
  location.limit = record_offset;
  return {location, std::nullopt};
}

// record points at the 22 bytes of an end record found at end_record_offset.
CandidateOutcome read_end_record(int fd, std::uint64_t file_size, std::uint64_t end_record_offset,
                                 const unsigned char* record) {
  const std::uint16_t this_disk = le16(record + 4);
  const std::uint16_t directory_disk = le16(record + 6);
  const std::uint16_t entries_on_disk = le16(record + 8);
  const std::uint16_t entries_total = le16(record + 10);
  const std::uint32_t directory_size = le32(record + 12);
  const std::uint32_t directory_offset = le32(record + 16);
  const std::uint16_t comment_size = le16(record + 20);
  // A signature inside another record's comment or inside entry data usually announces a
  // comment that runs past the end of the file: not an end record.
  if (end_record_offset + kEndRecordSize + comment_size > file_size) return pass_over();

  // One saturated field is enough to require the ZIP64 records, and location values are then taken
  // from there, including those that fitted. This comes before the disk check, since 0xFFFF in a
  // disk field would otherwise be refused as a multi-disk archive.
  const bool calls_for_zip64 = this_disk == 0xFFFF || directory_disk == 0xFFFF || entries_on_disk == 0xFFFF ||
                               entries_total == 0xFFFF || directory_size == 0xFFFFFFFF ||
                               directory_offset == 0xFFFFFFFF;
  if (calls_for_zip64) return read_zip64_records(fd, end_record_offset, entries_total);
  if (this_disk != 0 || directory_disk != 0 || entries_on_disk != entries_total) {
    return stop_with(invalid("Multi-disk ZIP files are not supported"));
  }
  DirectoryLocation location;
  location.entry_count = entries_total;
  location.size = directory_size;
  location.offset = directory_offset;
  location.limit = end_record_offset;
  return {location, std::nullopt};
}

// What the directory parser needs from an entry's extra data. zip64 points into the scanned buffer
// and owns nothing, so it is usable only while that buffer lives.
struct ExtraFields {
  bool has_aes = false;
  const unsigned char* zip64 = nullptr;
  std::size_t zip64_size = 0;
};

ExtraFields scan_extra(const unsigned char* extra, std::size_t size) {
  ExtraFields found;
  std::size_t at = 0;
  // at never passes size, because a field is skipped only after its length was checked, so the
  // subtraction cannot wrap. Fewer than 4 bytes left cannot hold an id and a length and are
  // ignored.
  while (size - at >= 4) {
    const std::uint16_t id = le16(extra + at);
    const std::uint16_t field_size = le16(extra + at + 2);
    at += 4;
    if (field_size > size - at) break;  // a field cut short ends the scan
    if (id == kAesExtraId) found.has_aes = true;
    // The first ZIP64 field counts; later ones are ignored.
    if (id == kZip64ExtraId && found.zip64 == nullptr) {
      found.zip64 = extra + at;
      found.zip64_size = field_size;
    }
    at += field_size;
  }
  return found;
}

using Index = std::unordered_map<std::string, Archive::EntryRecord>;

// Parses the whole central directory; false when it cannot be read as one.
bool parse_directory(const std::vector<unsigned char>& directory, std::uint64_t entry_count, Index& index) {
  const unsigned char* const data = directory.data();
  const std::size_t size = directory.size();
  std::size_t at = 0;
  // Each turn uses up at least 46 bytes, so an entry_count that is too high ends at the size check
  // instead of looping on. Bytes left over after the last entry are accepted.
  for (std::uint64_t i = 0; i < entry_count; ++i) {
    if (size - at < kCentralHeaderSize) return false;
    const unsigned char* header = data + at;
    if (le32(header) != kCentralHeaderSignature) return false;
    Archive::EntryRecord entry;
    entry.flags = le16(header + 8);
    entry.method = le16(header + 10);
    entry.crc32 = le32(header + 16);
    std::uint64_t compressed_size = le32(header + 20);
    std::uint64_t uncompressed_size = le32(header + 24);
    const std::size_t name_size = le16(header + 28);
    const std::size_t extra_size = le16(header + 30);
    const std::size_t comment_size = le16(header + 32);
    const std::uint16_t start_disk = le16(header + 34);
    std::uint64_t local_offset = le32(header + 42);
    at += kCentralHeaderSize;
    // Three 16-bit lengths add up to at most 196605, so the sum cannot overflow.
    if (size - at < name_size + extra_size + comment_size) return false;
    std::string name(reinterpret_cast<const char*>(data + at), name_size);
    const ExtraFields extra = scan_extra(data + at + name_size, extra_size);
    at += name_size + extra_size + comment_size;

    // The ZIP64 field holds, in this order, only the values whose 32-bit field is saturated.
    std::size_t zip64_at = 0;
    // Takes the next value and moves zip64_at past it, so the order of the calls below is the
    // order of the values in the field. If only the uncompressed size and the offset are
    // saturated, they are read from bytes 0 to 7 and 8 to 15.
    auto take_zip64 = [&](std::uint64_t& value, std::size_t width) {
      if (extra.zip64 == nullptr || extra.zip64_size - zip64_at < width) return false;
      value = width == 8 ? le64(extra.zip64 + zip64_at) : le32(extra.zip64 + zip64_at);
      zip64_at += width;
      return true;
    };
    if (uncompressed_size == 0xFFFFFFFF && !take_zip64(uncompressed_size, 8)) return false;
    if (compressed_size == 0xFFFFFFFF && !take_zip64(compressed_size, 8)) return false;
    if (local_offset == 0xFFFFFFFF && !take_zip64(local_offset, 8)) return false;
    // The disk number itself is not used; taking it makes the parse fail when the value is
    // missing.
    if (start_disk == 0xFFFF) {
      std::uint64_t disk = 0;
      if (!take_zip64(disk, 4)) return false;
    }
    entry.compressed_size = compressed_size;
    entry.local_header_offset = local_offset;
    entry.has_aes_extra = extra.has_aes;
    // When a name occurs twice, the later directory entry replaces the earlier one.
    index.insert_or_assign(std::move(name), entry);
  }
  return true;
}

}  // namespace

// Takes over the file, which is moved into the Archive only at the successful return; until then
// fd refers to the local one.
Result<Archive, Error> Archive::open(File file) {
  const int fd = file.fd();
  // The size also serves as the seekability test: on a pipe lseek fails and the error is passed
  // on.
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) return fail(Error::io(IoError::from_os(errno)));
  const auto file_size = static_cast<std::uint64_t>(end);

  // Also keeps tail_size - kEndRecordSize below from wrapping.
  if (file_size < kEndRecordSize) return fail(invalid("Could not find EOCD"));
  // At most 22 + 65535 = 65557 bytes are read: a file of 100000 bytes gives a tail_offset of
  // 34443, a shorter one than 65557 is read whole.
  const std::size_t tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEndRecordSize + kMaxCommentSize));
  const std::uint64_t tail_offset = file_size - tail_size;
  std::vector<unsigned char> tail(tail_size);
  if (auto read = detail::read_exact_at(fd, tail_offset, tail.data(), tail.size()); !read) {
    return fail(Error::io(std::move(read).error()));
  }

  // End records from the last one in the file to the first. A record that refuses the archive
  // (several disks, broken ZIP64 records) is reported only when no earlier record leads to a
  // readable directory, so that a signature inside a comment cannot hide the real record.
  std::optional<Error> first_refusal;
  // The decrement in the condition makes the first position tail_size - 22 and the last one 0; a
  // 22-byte file is tested once, at 0.
  for (std::size_t at = tail_size - kEndRecordSize + 1; at-- > 0;) {
    if (le32(tail.data() + at) != kEndRecordSignature) continue;
    CandidateOutcome outcome = read_end_record(fd, file_size, tail_offset + at, tail.data() + at);
    if (outcome.error) {
      // A failed read says nothing about the candidate, so it ends the search at once.
      if (outcome.error->kind() == ErrorKind::Io) return fail(std::move(*outcome.error));
      // Keeps the refusal nearest the end of the file.
      if (!first_refusal) first_refusal = std::move(outcome.error);
      continue;
    }
    if (!outcome.location) continue;
    const DirectoryLocation& location = *outcome.location;
    // The directory must fit below limit: with limit 924 and offset 900, a size of 30 exceeds the
    // 24 bytes available. This also keeps the buffer allocated below smaller than the file.
    if (location.offset > location.limit || location.size > location.limit - location.offset) continue;

    // A stray signature seldom points at a central header: look at the first one before
    // reading the whole directory.
    if (location.entry_count > 0) {
      unsigned char first[4];
      // Too small for even one header; passing this also puts the 4-byte read inside the
      // directory.
      if (location.size < kCentralHeaderSize) continue;
      if (auto read = detail::read_exact_at(fd, location.offset, first, sizeof first); !read) {
        return fail(Error::io(std::move(read).error()));
      }
      if (le32(first) != kCentralHeaderSignature) continue;
    }
    std::vector<unsigned char> directory(static_cast<std::size_t>(location.size));
    if (auto read = detail::read_exact_at(fd, location.offset, directory.data(), directory.size()); !read) {
      return fail(Error::io(std::move(read).error()));
    }
    // Fresh for each candidate, because a failed parse can leave entries behind.
    Index index;
    // A directory that does not parse is not kept as a refusal, so if nothing else is found the
    // result is the "Could not find EOCD" error.
    if (!parse_directory(directory, location.entry_count, index)) continue;
    return Archive(std::move(file), file_size, std::move(index));
  }
  if (first_refusal) return fail(std::move(*first_refusal));
  return fail(invalid("Could not find EOCD"));
}

// Refuses what cannot be decoded from the directory data alone, before touching the file again.
// Sizes, method and CRC come from the directory; the local header supplies only the two lengths
// needed to find the data.
Result<EntryReader, Error> Archive::open_entry(std::string_view name) const {
  const auto found = entries_.find(std::string(name));
  if (found == entries_.end()) return fail(Error::file_not_found());
  const EntryRecord& entry = found->second;
  if ((entry.flags & kEncryptedFlag) != 0) {
    return fail(Error::unsupported_archive("Password required to decrypt file"));
  }
  // An entry with the AES field gets this error even when its encrypted flag is clear.
  if (entry.has_aes_extra) return fail(Error::invalid_password());
  // Only these two methods pass, which is what makes the cast to Method further down valid.
  if (entry.method != static_cast<std::uint16_t>(Method::Stored) &&
      entry.method != static_cast<std::uint16_t>(Method::Bzip2)) {
    return fail(Error::unsupported_archive("Compression method not supported"));
  }

  unsigned char header[kLocalHeaderSize];
  if (auto read = detail::read_exact_at(file_.fd(), entry.local_header_offset, header, sizeof header); !read) {
    return fail(Error::io(std::move(read).error()));
  }
  if (le32(header) != kLocalHeaderSignature) return fail(invalid("Invalid local file header"));
  // The name and extra lengths are taken from the local header, since its extra data may differ in
  // length from the directory's. A header at 0 with a 12-byte name and no extra data puts the
  // content at 42.
  const std::uint64_t name_size = le16(header + 26);
  const std::uint64_t extra_size = le16(header + 28);

  EntryReader reader;
  // The reader gets the archive's descriptor number, not a duplicate, so the archive's file has to
  // stay open while the reader is in use.
  reader.fd_ = file_.fd();
  reader.file_size_ = file_size_;
  // The header was read whole, so its offset is below the file size and this cannot overflow.
  reader.data_offset_ = entry.local_header_offset + kLocalHeaderSize + name_size + extra_size;
  reader.compressed_size_ = entry.compressed_size;
  reader.method_ = static_cast<Method>(entry.method);
  reader.crc32_ = entry.crc32;
  return reader;
}

}  // namespace kwm::zip
