// Archives built to make the reader do far more work than their size calls for: end records
// that claim huge directories in sparse files, thousands of end records sharing or splitting a
// directory, saturated counts without ZIP64 records, and the largest size limit.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/error_chain.hpp"
#include "zip/positioned_read.hpp"
#include "read_entry.hpp"
#include "zip/zip.hpp"

namespace {

using kwm::File;
using kwm::test_support::chain_of;
using kwm::zip::Archive;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
const std::vector<std::string> kNoEocd = {"open", "invalid Zip archive: Could not find EOCD"};
const std::vector<std::string> kNoLocator = {"open",
                                             "invalid Zip archive: Invalid zip64 locator digital signature header"};

void put16(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void put32(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void put64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t crc_of(const std::string& data) {
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

struct Entry {
  std::string name;
  std::string data;  // as stored in the archive
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
};

Entry stored(std::string name, std::string data) {
  const std::uint32_t crc = crc_of(data);
  return Entry{std::move(name), std::move(data), 0, crc};
}

std::string central_header(const std::string& name, std::uint64_t size, std::uint32_t crc, std::uint64_t local_offset,
                           std::uint16_t method = 0, std::size_t extra_size = 0) {
  std::string out;
  put32(out, 0x02014b50);
  put16(out, 20);
  put16(out, 20);
  put16(out, 0);  // flags
  put16(out, method);
  put32(out, 0);  // time and date
  put32(out, crc);
  put32(out, size);
  put32(out, size);
  put16(out, name.size());
  put16(out, extra_size);
  put16(out, 0);  // comment
  put16(out, 0);  // start disk
  put16(out, 0);
  put32(out, 0);
  put32(out, local_offset);
  return out + name;
}

struct Layout {
  std::string bytes;  // the entries and then the central directory
  std::uint64_t directory_offset = 0;
  std::uint64_t directory_size = 0;
};

// The entries with their local headers, followed by their central directory.
Layout entries_and_directory(const std::vector<Entry>& entries) {
  Layout layout;
  std::string directory;
  for (const Entry& entry : entries) {
    const std::uint64_t local_offset = layout.bytes.size();
    put32(layout.bytes, 0x04034b50);
    put16(layout.bytes, 20);
    put16(layout.bytes, 0);
    put16(layout.bytes, entry.method);
    put32(layout.bytes, 0);
    put32(layout.bytes, entry.crc);
    put32(layout.bytes, entry.data.size());
    put32(layout.bytes, entry.data.size());
    put16(layout.bytes, entry.name.size());
    put16(layout.bytes, 0);
    layout.bytes += entry.name + entry.data;
    directory += central_header(entry.name, entry.data.size(), entry.crc, local_offset, entry.method);
  }
  layout.directory_offset = layout.bytes.size();
  layout.directory_size = directory.size();
  layout.bytes += directory;
  return layout;
}

struct EndRecord {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint64_t this_disk = 0;
  std::uint64_t comment_size = 0;
};

std::string end_record(const EndRecord& r) {
  std::string out;
  put32(out, 0x06054b50);
  put16(out, r.this_disk);
  put16(out, 0);
  put16(out, r.entries);
  put16(out, r.entries);
  put32(out, r.size);
  put32(out, r.offset);
  put16(out, r.comment_size);
  return out;
}

// A ZIP64 end record at record_offset, its locator and an end record that defers to them.
std::string zip64_end_records(std::uint64_t record_offset, std::uint64_t entries, std::uint64_t size,
                              std::uint64_t offset) {
  std::string out;
  put32(out, 0x06064b50);
  put64(out, 44);
  put16(out, 45);
  put16(out, 45);
  put32(out, 0);
  put32(out, 0);
  put64(out, entries);
  put64(out, entries);
  put64(out, size);
  put64(out, offset);
  put32(out, 0x07064b50);
  put32(out, 0);
  put64(out, record_offset);
  put32(out, 1);
  return out + end_record(EndRecord{0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0});
}

// An in-memory file; the parts not written are holes that read as zeros.
class MemoryFile {
 public:
  MemoryFile() : file_(::memfd_create("zip-test", MFD_CLOEXEC)) {}
  bool ok() const { return file_.is_open(); }
  void write_at(std::uint64_t offset, const std::string& bytes) {
    ASSERT_EQ(::pwrite(file_.fd(), bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
  }
  void resize(std::uint64_t size) { ASSERT_EQ(::ftruncate(file_.fd(), static_cast<off_t>(size)), 0); }
  File take() { return std::move(file_); }

 private:
  File file_;
};

File memory_file(const std::string& bytes) {
  MemoryFile file;
  file.write_at(0, bytes);
  return file.take();
}

// The outcome of opening the archive and reading "license.toml" with the given limit.
std::vector<std::string> read_license(File file, std::uint64_t limit = kwm::zip::kMaxEntrySize,
                                      std::size_t* entry_count = nullptr) {
  return kwm::zip_test::read_entry(std::move(file), "license.toml", limit, entry_count);
}

const std::string kRecord = "lid = \"x\"\n";

std::uint64_t peak_rss_bytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// ZIP64 records at the end of a sparse file claim a directory that fills the whole file; only
// its first header is real. The claim must neither be allocated nor read.
TEST(HostileArchive, SparseZip64ClaimOfTheWholeFileIsNeitherAllocatedNorRead) {
  struct ClaimCase {
    std::uint64_t file_size;
    std::uint64_t entries;  // 0: as many as the claimed size could hold
  };
  for (const ClaimCase& c : {ClaimCase{64 * kGiB, 2}, ClaimCase{64 * kGiB, 0}, ClaimCase{5 * kGiB, 2},
                             ClaimCase{5 * kGiB, std::numeric_limits<std::uint64_t>::max()}}) {
    MemoryFile file;
    ASSERT_TRUE(file.ok());
    const std::uint64_t record_offset = c.file_size - 56 - 20 - 22;
    const std::uint64_t entries = c.entries == 0 ? record_offset / 46 : c.entries;
    file.write_at(0, central_header("license.toml", 10, 0, 0));
    file.write_at(record_offset, zip64_end_records(record_offset, entries, record_offset, 0));
    const std::uint64_t rss_before = peak_rss_bytes();
    const std::uint64_t read_before = kwm::zip::detail::bytes_read_so_far();
    EXPECT_EQ(read_license(file.take()), kNoEocd) << c.file_size << " " << entries;
    EXPECT_LT(kwm::zip::detail::bytes_read_so_far() - read_before, kMiB) << c.file_size << " " << entries;
    EXPECT_LT(peak_rss_bytes() - rss_before, 64 * kMiB) << c.file_size << " " << entries;
  }
}

// The last 64 KiB hold thousands of end records. However they point into the directory, the
// bytes read over the whole search stay within a few times the file's size; where their walks
// meet, each header is read once.
TEST(HostileArchive, ManyEndRecordsReadWithinAFewTimesTheFileSize) {
  constexpr std::uint64_t kRecords = 2900;
  struct SearchCase {
    const char* name;
    std::string directory;                           // at offset 0
    std::vector<EndRecord> records;                  // from the first in the file to the last
    // Bytes the search may read: this many times the file size plus this many MiB.
    std::uint64_t read_bound_file_sizes;
    std::uint64_t read_bound_mib;
  };
  std::vector<SearchCase> cases;

  {  // One genuine header, then zeros: every record points at the whole directory.
    SearchCase c{"shared directory", central_header("license.toml", 10, 0, 0), {}, 1, 1};
    c.directory.resize(2 * kMiB);
    for (std::uint64_t i = 0; i < kRecords; ++i) c.records.push_back({2, c.directory.size(), 0});
    cases.push_back(std::move(c));
  }
  {  // The same directory, each record claiming a little more of it and more entries.
    SearchCase c{"shared start, growing claims", central_header("license.toml", 10, 0, 0), {}, 1, 1};
    c.directory.resize(2 * kMiB);
    for (std::uint64_t i = 0; i < kRecords; ++i) c.records.push_back({2 + i % 100, c.directory.size() - i * 8, 0});
    cases.push_back(std::move(c));
  }
  {  // A run of genuine headers, then zeros; record i starts at header i and claims one entry
     // too many, so each walk runs to the end of the run.
    constexpr std::uint64_t kHeaders = 20000;
    SearchCase c{"starts along one run", {}, {}, 1, 1};
    for (std::uint64_t i = 0; i < kHeaders; ++i) c.directory += central_header("", 0, 0, 0);
    c.directory.resize(c.directory.size() + 4096);
    for (std::uint64_t i = 0; i < kRecords; ++i) {
      const std::uint64_t start = (kRecords - 1 - i) * 46;
      c.records.push_back({kHeaders - start / 46 + 1, c.directory.size() - start, start});
    }
    cases.push_back(std::move(c));
  }
  {  // Headers every 48 bytes whose names span 1,000 of them: record j starts the chain of
     // headers j, j + 1000, j + 2000, ..., so the chains overlap without sharing a header.
    constexpr std::uint64_t kStride = 48;
    constexpr std::uint64_t kChains = 1000;
    const std::string header = central_header("", 0, 0, 0, 0, 0);
    std::string fixed = header;
    fixed[28] = static_cast<char>((kStride * kChains - 46) & 0xFF);
    fixed[29] = static_cast<char>((kStride * kChains - 46) >> 8);
    fixed.resize(kStride);
    SearchCase c{"overlapping chains", {}, {}, 5, 5};
    const std::uint64_t headers = 4 * kMiB / kStride;
    for (std::uint64_t i = 0; i < headers; ++i) c.directory += fixed;
    for (std::uint64_t j = 0; j < kChains; ++j) {
      const std::uint64_t start = j * kStride;
      c.records.push_back({(headers - j) / kChains + 1, c.directory.size() - start, start});
    }
    cases.push_back(std::move(c));
  }

  for (const SearchCase& c : cases) {
    std::string bytes = c.directory;
    for (const EndRecord& record : c.records) bytes += end_record(record);
    const std::uint64_t before = kwm::zip::detail::bytes_read_so_far();
    EXPECT_EQ(read_license(memory_file(bytes)), kNoEocd) << c.name;
    const std::uint64_t read = kwm::zip::detail::bytes_read_so_far() - before;
    EXPECT_LE(read, c.read_bound_file_sizes * bytes.size() + c.read_bound_mib * kMiB) << c.name << ": file " << bytes.size();
  }
}

// Records in a comment that point at the real directory with one entry too many cannot use up
// the search's budget before the real record is reached.
TEST(HostileArchive, RealRecordIsFoundBehindManyRecordsSharingItsDirectory) {
  Layout layout = entries_and_directory({stored("notes.txt", "notes\n"), stored("license.toml", kRecord)});
  std::string comment;
  while (comment.size() + 22 <= 0xFFFF) comment += end_record({3, layout.directory_size, layout.directory_offset});
  std::string bytes = layout.bytes;
  bytes += end_record({2, layout.directory_size, layout.directory_offset, 0, comment.size()});
  bytes += comment;
  EXPECT_EQ(read_license(memory_file(bytes)), (std::vector<std::string>{"ok", kRecord}));
}

// Plain end records whose 16-bit fields are saturated while no ZIP64 locator precedes them.
TEST(HostileArchive, SaturatedPlainEndRecordWithoutZip64Records) {
  std::vector<Entry> entries;
  for (int i = 0; i < 65534; ++i) entries.push_back(stored('f' + std::to_string(i), ""));
  entries.push_back(stored("license.toml", kRecord));
  const Layout full = entries_and_directory(entries);
  const Layout small = entries_and_directory({stored("license.toml", kRecord)});

  struct SaturatedCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> outcome;
    std::size_t entry_count = 0;
  };
  std::vector<SaturatedCase> cases;
  cases.push_back({"65,535 entries", full.bytes + end_record({65535, full.directory_size, full.directory_offset}),
                   {"ok", kRecord}, 65535});
  {
    std::string broken = full.bytes;
    broken[full.directory_offset + 1] = 'X';
    cases.push_back({"65,535 entries, directory unreadable",
                     broken + end_record({65535, full.directory_size, full.directory_offset}), kNoLocator});
  }
  cases.push_back({"65,535 entries claimed, one present",
                   small.bytes + end_record({65535, small.directory_size, small.directory_offset}), kNoLocator});
  cases.push_back({"disk number 0xFFFF",
                   small.bytes + end_record({1, small.directory_size, small.directory_offset, 0xFFFF}), kNoLocator});
  {  // A real ZIP64 locator is followed as before, even when the plain values would do.
    std::string bytes = small.bytes;
    std::string records = zip64_end_records(bytes.size(), 1, small.directory_size, small.directory_offset);
    records.replace(records.size() - 22, 22, end_record({65535, small.directory_size, small.directory_offset}));
    records[4] = 43;  // ZIP64 record size too low
    cases.push_back({"ZIP64 records present", bytes + records, {"open", "invalid Zip archive: Low EOCD64 record size"}});
  }

  for (SaturatedCase& c : cases) {
    std::size_t count = 0;
    EXPECT_EQ(read_license(memory_file(c.bytes), kwm::zip::kMaxEntrySize, &count), c.outcome) << c.name;
    if (c.entry_count != 0) {
      EXPECT_EQ(count, c.entry_count) << c.name;
    }
  }
}

std::string bzip2_compress(const std::string& data) {
  std::string out(data.size() + data.size() / 100 + 600, '\0');
  auto size = static_cast<unsigned int>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                               static_cast<unsigned int>(data.size()), 1, 0, 0) != BZ_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

// The largest limit reads every method; entries large enough for the block-parallel decoder too.
TEST(HostileArchive, LargestSizeLimitReadsEveryMethod) {
  std::string large = "# ";
  std::uint32_t state = 12345;
  while (large.size() < 600'000) {
    state = state * 1103515245 + 12345;
    large.push_back(static_cast<char>('a' + (state >> 16) % 26));
    if (large.size() % 64 == 0) large += "\n# ";
  }
  large += "\n" + kRecord;
  for (const std::string& text : {kRecord, large}) {
    Entry packed{"license.toml", bzip2_compress(text), 12, crc_of(text)};
    ASSERT_FALSE(packed.data.empty());
    for (const Entry& entry : {stored("license.toml", text), packed}) {
      const Layout layout = entries_and_directory({entry});
      const std::string bytes = layout.bytes + end_record({1, layout.directory_size, layout.directory_offset});
      for (const std::uint64_t limit : {std::numeric_limits<std::uint64_t>::max(),
                                        std::numeric_limits<std::uint64_t>::max() - 1}) {
        EXPECT_EQ(read_license(memory_file(bytes), limit), (std::vector<std::string>{"ok", text}))
            << "method " << entry.method << ", size " << text.size() << ", limit " << limit;
      }
    }
  }
}

}  // namespace
