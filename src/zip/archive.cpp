#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <limits>
#include <optional>
#include <string>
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
// search, or nothing when the candidate is to be passed over for an earlier one. A location may
// come with a refusal that counts only when its directory cannot be read.
struct CandidateOutcome {
  std::optional<DirectoryLocation> location;
  std::optional<Error> error;
  std::optional<Error> refusal_if_unreadable;
};

CandidateOutcome stop_with(Error error) { return {std::nullopt, std::move(error), std::nullopt}; }
CandidateOutcome pass_over() { return {}; }
CandidateOutcome found(DirectoryLocation location) { return {location, std::nullopt, std::nullopt}; }

Error invalid(const char* detail) { return Error::invalid_archive(detail); }

// plain_location: where the plain end record alone puts the directory, when its values are
// consistent. It is tried when no locator precedes the end record, as archives with exactly
// 65,535 entries and no ZIP64 records have it.
CandidateOutcome read_zip64_records(int fd, std::uint64_t end_record_offset, std::uint64_t entries_in_end_record,
                                    const std::optional<DirectoryLocation>& plain_location) {
  if (end_record_offset < kZip64LocatorSize) return stop_with(invalid("EOCD64 Locator does not fit in file"));
  const std::uint64_t locator_offset = end_record_offset - kZip64LocatorSize;
  unsigned char locator[kZip64LocatorSize];
  if (auto read = detail::read_exact_at(fd, locator_offset, locator, sizeof locator); !read) {
    return stop_with(Error::io(std::move(read).error()));
  }
  if (le32(locator) != kZip64LocatorSignature) {
    Error refusal = invalid("Invalid zip64 locator digital signature header");
    if (plain_location) return {plain_location, std::nullopt, std::move(refusal)};
    return stop_with(std::move(refusal));
  }
  const std::uint32_t record_disk = le32(locator + 4);
  const std::uint64_t record_offset = le64(locator + 8);
  const std::uint32_t disk_count = le32(locator + 16);
  if (disk_count > 1) return stop_with(invalid("Multi-disk ZIP files are not supported"));
  if (record_offset > locator_offset || locator_offset - record_offset < kZip64EndRecordSize) {
    return stop_with(invalid("Invalid EOCD64 Locator CD offset"));
  }
  unsigned char record[kZip64EndRecordSize];
  if (auto read = detail::read_exact_at(fd, record_offset, record, sizeof record); !read) {
    return stop_with(Error::io(std::move(read).error()));
  }
  if (le32(record) != kZip64EndRecordSignature) return stop_with(invalid("Could not find EOCD64"));
  const std::uint64_t remaining_size = le64(record + 4);
  if (remaining_size < kZip64EndRecordSize - 12) return stop_with(invalid("Low EOCD64 record size"));
  if (remaining_size > locator_offset - record_offset - 12) {
    return stop_with(invalid("EOCD64 extends beyond EOCD64 locator"));
  }
  if (remaining_size != locator_offset - record_offset - 12) {
    return stop_with(invalid("Invalid EOCD64: inconsistent length"));
  }
  const std::uint32_t this_disk = le32(record + 16);
  const std::uint32_t directory_disk = le32(record + 20);
  const std::uint64_t entries_on_disk = le64(record + 24);
  const std::uint64_t entries_total = le64(record + 32);
  if (this_disk != record_disk) return stop_with(invalid("Invalid EOCD64: inconsistency with Locator data"));
  if (this_disk != 0 || directory_disk != 0) return stop_with(invalid("Multi-disk ZIP files are not supported"));
  if (entries_on_disk != entries_total ||
      (entries_in_end_record != 0xFFFF && entries_in_end_record != entries_total)) {
    return stop_with(invalid("Invalid EOCD64: inconsistent number of files"));
  }
  DirectoryLocation location;
  location.entry_count = entries_total;
  location.size = le64(record + 40);
  location.offset = le64(record + 48);
  location.limit = record_offset;
  return found(location);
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

  const bool single_disk = this_disk == 0 && directory_disk == 0 && entries_on_disk == entries_total;
  std::optional<DirectoryLocation> location;
  if (single_disk) {
    location.emplace();
    location->entry_count = entries_total;
    location->size = directory_size;
    location->offset = directory_offset;
    location->limit = end_record_offset;
  }
  const bool calls_for_zip64 = this_disk == 0xFFFF || directory_disk == 0xFFFF || entries_on_disk == 0xFFFF ||
                               entries_total == 0xFFFF || directory_size == 0xFFFFFFFF ||
                               directory_offset == 0xFFFFFFFF;
  if (calls_for_zip64) return read_zip64_records(fd, end_record_offset, entries_total, location);
  if (!location) return stop_with(invalid("Multi-disk ZIP files are not supported"));
  return found(*location);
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

// Reads the central directories that the end records of one file point to. The directory is
// read through a window of bounded size as its headers are parsed; each header is parsed once
// per file offset however many end records lead to it; and the bytes the search reads and
// parses, over all end records, are bounded by a few times the file's size: once that is spent,
// every directory counts as unreadable.
class DirectoryReader {
 public:
  DirectoryReader(int fd, std::uint64_t file_size)
      : fd_(fd), file_size_(file_size), budget_(work_budget(file_size)) {}

  // The index of the directory at location; nothing when it cannot be read as a directory.
  Result<std::optional<Index>, Error> read(const DirectoryLocation& location);

 private:
  struct Header {
    std::string name;
    Archive::EntryRecord entry;
    std::uint64_t end = 0;  // just past the header and its comment: where the next one starts
  };
  // The headers that parsed one after the other from one directory start.
  struct Walk {
    std::vector<Header*> headers;
    bool ended = false;  // what follows the last header is not a header
  };

  static constexpr std::size_t kWindowSize = std::size_t{64} << 10;
  static constexpr std::uint64_t kBudgetConstant = std::uint64_t{4} << 20;

  static std::uint64_t work_budget(std::uint64_t file_size) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (file_size > (kMax - kBudgetConstant) / 4) return kMax;
    return 4 * file_size + kBudgetConstant;
  }

  bool in_window(std::uint64_t offset, std::size_t size) const {
    return offset >= window_offset_ && offset - window_offset_ <= window_.size() &&
           window_.size() - (offset - window_offset_) >= size;
  }
  bool charge(std::uint64_t amount);
  Result<bool, Error> starts_with_signature(std::uint64_t offset);
  Result<const unsigned char*, Error> bytes_at(std::uint64_t offset, std::size_t size);
  Result<Header*, Error> header_at(std::uint64_t offset);

  int fd_;
  std::uint64_t file_size_;
  std::uint64_t budget_;
  std::uint64_t spent_ = 0;
  bool exhausted_ = false;
  std::vector<unsigned char> window_;
  std::uint64_t window_offset_ = 0;
  std::deque<Header> parsed_;  // every header parsed, at a fixed address
  // Parsed headers by file offset; nullptr where no header parses. A walk visits ever larger
  // offsets, so the headers of the walk last extended are looked up only by other walks: they
  // are entered here (from unindexed_) once another walk is extended.
  std::unordered_map<std::uint64_t, Header*> headers_;
  std::vector<std::pair<std::uint64_t, Header*>> unindexed_;
  std::unordered_map<std::uint64_t, Walk> walks_;
  const Walk* last_walk_ = nullptr;
};

bool DirectoryReader::charge(std::uint64_t amount) {
  if (exhausted_ || amount > budget_ - spent_) {
    exhausted_ = true;
    return false;
  }
  spent_ += amount;
  return true;
}

// Whether the four bytes at offset are a central header's signature. Looked at alone before a
// window is read there, since a stray end record seldom points at a header.
Result<bool, Error> DirectoryReader::starts_with_signature(std::uint64_t offset) {
  if (in_window(offset, 4)) {
    return le32(window_.data() + (offset - window_offset_)) == kCentralHeaderSignature;
  }
  unsigned char signature[4];
  if (!charge(sizeof signature)) return false;
  if (auto read = detail::read_exact_at(fd_, offset, signature, sizeof signature); !read) {
    return fail(Error::io(std::move(read).error()));
  }
  return le32(signature) == kCentralHeaderSignature;
}

// The size bytes at offset, which lie inside the file; nullptr once the budget is spent.
Result<const unsigned char*, Error> DirectoryReader::bytes_at(std::uint64_t offset, std::size_t size) {
  if (in_window(offset, size)) {
    return window_.data() + (offset - window_offset_);
  }
  const std::size_t fill =
      static_cast<std::size_t>(std::min<std::uint64_t>(std::max(size, kWindowSize), file_size_ - offset));
  if (!charge(fill)) return nullptr;
  window_.resize(fill);
  window_offset_ = offset;
  if (auto read = detail::read_exact_at(fd_, offset, window_.data(), fill); !read) {
    window_.clear();
    return fail(Error::io(std::move(read).error()));
  }
  return window_.data();
}

// The header at offset, where at least a header's fixed part lies inside the file; nullptr
// when no header parses there or the budget is spent.
Result<DirectoryReader::Header*, Error> DirectoryReader::header_at(std::uint64_t offset) {
  if (const auto known = headers_.find(offset); known != headers_.end()) return known->second;
  auto no_header = [&]() -> Result<Header*, Error> {
    headers_.emplace(offset, nullptr);
    return nullptr;
  };
  auto signature = starts_with_signature(offset);
  if (!signature) return fail(std::move(signature).error());
  if (exhausted_) return nullptr;
  if (!*signature) return no_header();

  auto fixed = bytes_at(offset, kCentralHeaderSize);
  if (!fixed) return fail(std::move(fixed).error());
  if (*fixed == nullptr) return nullptr;
  const std::size_t name_size = le16(*fixed + 28);
  const std::size_t extra_size = le16(*fixed + 30);
  const std::size_t comment_size = le16(*fixed + 32);
  // No directory that lies inside the file could hold a header running past its end.
  if (file_size_ - offset - kCentralHeaderSize < name_size + extra_size + comment_size) return no_header();
  // The name is kept: it counts as work like the bytes read.
  if (!charge(name_size)) return nullptr;
  auto whole = bytes_at(offset, kCentralHeaderSize + name_size + extra_size);
  if (!whole) return fail(std::move(whole).error());
  if (*whole == nullptr) return nullptr;
  const unsigned char* const header = *whole;

  Archive::EntryRecord entry;
  entry.flags = le16(header + 8);
  entry.method = le16(header + 10);
  entry.crc32 = le32(header + 16);
  std::uint64_t compressed_size = le32(header + 20);
  std::uint64_t uncompressed_size = le32(header + 24);
  const std::uint16_t start_disk = le16(header + 34);
  std::uint64_t local_offset = le32(header + 42);
  const ExtraFields extra = scan_extra(header + kCentralHeaderSize + name_size, extra_size);

  // The ZIP64 field holds, in this order, only the values whose 32-bit field is saturated.
  std::size_t zip64_at = 0;
  auto take_zip64 = [&](std::uint64_t& value, std::size_t width) {
    if (extra.zip64 == nullptr || extra.zip64_size - zip64_at < width) return false;
    value = width == 8 ? le64(extra.zip64 + zip64_at) : le32(extra.zip64 + zip64_at);
    zip64_at += width;
    return true;
  };
  if (uncompressed_size == 0xFFFFFFFF && !take_zip64(uncompressed_size, 8)) return no_header();
  if (compressed_size == 0xFFFFFFFF && !take_zip64(compressed_size, 8)) return no_header();
  if (local_offset == 0xFFFFFFFF && !take_zip64(local_offset, 8)) return no_header();
  if (start_disk == 0xFFFF) {
    std::uint64_t disk = 0;
    if (!take_zip64(disk, 4)) return no_header();
  }
  entry.compressed_size = compressed_size;
  entry.local_header_offset = local_offset;
  entry.has_aes_extra = extra.has_aes;

  Header parsed;
  parsed.name.assign(reinterpret_cast<const char*>(header + kCentralHeaderSize), name_size);
  parsed.entry = entry;
  parsed.end = offset + kCentralHeaderSize + name_size + extra_size + comment_size;
  Header* const kept = &parsed_.emplace_back(std::move(parsed));
  unindexed_.emplace_back(offset, kept);
  return kept;
}

Result<std::optional<Index>, Error> DirectoryReader::read(const DirectoryLocation& location) {
  if (exhausted_) return std::optional<Index>();
  if (location.entry_count == 0) return std::optional<Index>(Index());
  // Every header takes at least its fixed part.
  if (location.size < kCentralHeaderSize || location.entry_count > location.size / kCentralHeaderSize) {
    return std::optional<Index>();
  }
  const std::uint64_t end = location.offset + location.size;

  // Candidates that share a directory start share its walk; each goes as far as it needs.
  Walk& walk = walks_[location.offset];
  if (&walk != last_walk_) {
    for (const auto& [offset, header] : unindexed_) headers_.emplace(offset, header);
    unindexed_.clear();
    last_walk_ = &walk;
  }
  while (walk.headers.size() < location.entry_count && !walk.ended) {
    const std::uint64_t next = walk.headers.empty() ? location.offset : walk.headers.back()->end;
    if (next > end || end - next < kCentralHeaderSize) break;
    if (!charge(kCentralHeaderSize)) return std::optional<Index>();
    auto header = header_at(next);
    if (!header) return fail(std::move(header).error());
    if (*header == nullptr) {
      if (exhausted_) return std::optional<Index>();
      walk.ended = true;
      break;
    }
    walk.headers.push_back(*header);
    if ((*header)->end > end) break;
  }
  if (walk.headers.size() < location.entry_count) return std::optional<Index>();
  const auto count = static_cast<std::size_t>(location.entry_count);
  if (walk.headers[count - 1]->end > end) return std::optional<Index>();

  // The search ends with this directory, so the names move into the index. Its size is that of
  // headers already parsed, not a claim.
  Index index;
  index.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    index.insert_or_assign(std::move(walk.headers[i]->name), walk.headers[i]->entry);
  }
  return std::optional<Index>(std::move(index));
}

}  // namespace

Result<Archive, Error> Archive::open(File file) {
  const int fd = file.fd();
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) return fail(Error::io(IoError::from_os(errno)));
  const auto file_size = static_cast<std::uint64_t>(end);

  if (file_size < kEndRecordSize) return fail(invalid("Could not find EOCD"));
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
  DirectoryReader directories(fd, file_size);
  std::optional<Error> first_refusal;
  for (std::size_t at = tail_size - kEndRecordSize + 1; at-- > 0;) {
    if (le32(tail.data() + at) != kEndRecordSignature) continue;
    CandidateOutcome outcome = read_end_record(fd, file_size, tail_offset + at, tail.data() + at);
    if (outcome.error) {
      if (outcome.error->kind() == ErrorKind::Io) return fail(std::move(*outcome.error));
      if (!first_refusal) first_refusal = std::move(outcome.error);
      continue;
    }
    if (!outcome.location) continue;
    auto unreadable = [&] {
      if (outcome.refusal_if_unreadable && !first_refusal) first_refusal = std::move(outcome.refusal_if_unreadable);
    };
    const DirectoryLocation& location = *outcome.location;
    if (location.offset > location.limit || location.size > location.limit - location.offset) {
      unreadable();
      continue;
    }
    auto index = directories.read(location);
    if (!index) return fail(std::move(index).error());
    if (!*index) {
      unreadable();
      continue;
    }
    return Archive(std::move(file), file_size, std::move(**index));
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
