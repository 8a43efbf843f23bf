/*
 * Tests the block-wise bzip2 decoder, first directly and then through the archive reader. The
 * inputs are real compressor output, damaged copies of it, and bit patterns that merely look like
 * blocks. The direct tests expect no result for a doubtful stream, and the archive test expects
 * such a stream to end in an ordinary error message. One sample, built on first use, is shared by
 * the tests.
 */
#include <bzlib.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/address_limit.hpp"
#include "zip/bzip2_blocks.hpp"
#include "zip/zip.hpp"

namespace {

using kwm::zip::detail::decode_bzip2_blocks;
using kwm::zip::detail::find_bzip2_blocks;

// Text that compresses to about half its size, so that many blocks remain.
std::string varied_text(std::size_t size) {
  std::string text;
  text.reserve(size);
  std::uint32_t state = 12345;
  while (text.size() < size) {
    // A fixed seed and unsigned arithmetic, which wraps, give the same text on each run. Sixteen
    // letters carry four bits each, hence the compression to about half.
    state = state * 1103515245u + 12345u;
    text += static_cast<char>('a' + (state >> 16) % 16);
    if ((state >> 8) % 40 == 0) text += '\n';
  }
  // An added newline can carry the text one character past size.
  text.resize(size);
  return text;
}

std::string bzip2(const std::string& text, int block_size) {
  // The library asks for the input size plus 1% and 600 bytes; this leaves 2% and 1024.
  std::vector<char> out(text.size() + text.size() / 50 + 1024);
  auto out_size = static_cast<unsigned int>(out.size());
  const int status = BZ2_bzBuffToBuffCompress(out.data(), &out_size, const_cast<char*>(text.data()),
                                              static_cast<unsigned int>(text.size()), block_size, 0, 0);
  EXPECT_EQ(status, BZ_OK);
  return std::string(out.data(), out_size);
}

// This is the CRC of the plain text as ZIP stores it, not one of the checksums inside the bzip2
// stream.
std::uint32_t crc_of(const std::string& text) {
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
}

struct Sample {
  // Must stay before stream, whose initializer reads it; members are initialized in order of
  // declaration.
  std::string text = varied_text(1500000);
  std::string stream = bzip2(text, 1);  // 100 kB blocks: sixteen of them
};

const Sample& sample() {
  static const Sample s;
  return s;
}

TEST(Bzip2Blocks, DecodesAManyBlockStreamLikeTheWholeDecoder) {
  const auto decoded = decode_bzip2_blocks(sample().stream, std::uint64_t{64} << 20);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->bytes == sample().text);
  EXPECT_EQ(decoded->crc32, crc_of(sample().text));
}

TEST(Bzip2Blocks, IgnoresWhatFollowsTheStream) {
  // The appended bytes begin like another stream header, yet must not be decoded.
  const auto decoded = decode_bzip2_blocks(sample().stream + "BZh9 trailing bytes", std::uint64_t{64} << 20);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->bytes == sample().text);
}

TEST(Bzip2Blocks, LeavesEveryDoubtfulStreamToTheWholeDecoder) {
  const std::string& stream = sample().stream;
  std::string corrupt = stream;
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x10);
  std::string bad_stream_crc = stream;
  // The stream CRC is the last 32 bits before at most 7 bits of padding, so the second-last byte
  // lies wholly within it.
  bad_stream_crc[bad_stream_crc.size() - 2] = static_cast<char>(bad_stream_crc[bad_stream_crc.size() - 2] ^ 0x01);
  struct Case {
    const char* label;
    std::string stream;
    std::uint64_t budget;
  };
  // No result does not mean damage: an intact stream with one block, or one larger than the
  // budget, gives none either.
  const Case cases[] = {
      {"cut short", stream.substr(0, stream.size() * 2 / 3), std::uint64_t{64} << 20},
      {"corrupt block", corrupt, std::uint64_t{64} << 20},
      {"stream CRC differs", bad_stream_crc, std::uint64_t{64} << 20},
      {"budget below the content", stream, sample().text.size() / 2},
      {"one block only", bzip2("short text", 9), std::uint64_t{64} << 20},
      {"no header", "XYZ" + stream.substr(3), std::uint64_t{64} << 20},
      {"empty", "", std::uint64_t{64} << 20},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode_bzip2_blocks(c.stream, c.budget).has_value()) << c.label;
}

constexpr std::uint64_t kBlockPattern = 0x314159265359ULL;
constexpr std::uint64_t kEndPattern = 0x177245385090ULL;
constexpr std::uint64_t kSmallestBlockBits = 174;

// A stream header, then count block patterns, each spacing bits after the one before (the
// first at first_bit), each followed by a CRC of zero, then the end pattern and a stream CRC of
// zero, which is what zero block CRCs fold to. Nothing between the patterns is a real block.
std::string block_patterns(std::size_t count, std::uint64_t spacing, std::uint64_t first_bit = 32) {
  std::string bytes = "BZh9";
  std::uint64_t used = 32;
  // Writes the highest bit first and starts a zero byte at every eighth bit. Bit 34, for example,
  // is mask 0x80 >> 2 = 0x20 of byte 4.
  auto put = [&](std::uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0; ++used) {
      if (used % 8 == 0) bytes.push_back('\0');
      if ((value >> i) & 1u) bytes.back() = static_cast<char>(bytes.back() | (0x80 >> (used % 8)));
    }
  };
  auto pad_to = [&](std::uint64_t bit) {
    while (used < bit) put(0, 1);
  };
  // A pattern and its CRC fill 80 bits, so spacing must be at least 80 for the positions to hold.
  // With 174 the blocks start at bits 32, 206, 380 and so on.
  pad_to(first_bit);
  for (std::size_t i = 0; i < count; ++i) {
    pad_to(first_bit + i * spacing);
    put(kBlockPattern, 48);
    put(0, 32);
  }
  pad_to(first_bit + count * spacing);
  put(kEndPattern, 48);
  put(0, 32);
  return bytes;
}

// Byte-aligned block patterns back to back, as a hostile entry might hold them.
std::string packed_block_patterns(std::size_t size) {
  // These patterns lie 48 bits apart, far below kSmallestBlockBits.
  std::string stream = "BZh9";
  while (stream.size() < size) stream += "\x31\x41\x59\x26\x53\x59";
  return stream;
}

TEST(Bzip2Blocks, FindsBlocksOnlyWherePatternsLieAtLeastASmallestBlockApart) {
  struct Case {
    const char* label;
    std::string stream;
    std::optional<std::size_t> blocks;  // nothing: no layout
  };
  // The pairs at 174 and 173 bits pin the exact bound, for the end pattern too. In the last case
  // the end pattern would start at bit 32 + 3 * 174 = 554, and cutting at 70 bytes, or 560 bits,
  // leaves six bits of it.
  const Case cases[] = {
      {"a compressor's stream", sample().stream, 16},
      {"patterns a smallest block apart", block_patterns(1000, kSmallestBlockBits), 1000},
      {"patterns a bit closer", block_patterns(1000, kSmallestBlockBits - 1), std::nullopt},
      {"end pattern a bit too close", block_patterns(1, kSmallestBlockBits - 1), std::nullopt},
      {"patterns back to back", packed_block_patterns(std::size_t{1} << 20), std::nullopt},
      {"first pattern not after the header", block_patterns(3, kSmallestBlockBits, 40), std::nullopt},
      {"no end pattern", block_patterns(3, kSmallestBlockBits).substr(0, 70), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto layout = find_bzip2_blocks(c.stream);
    ASSERT_EQ(layout.has_value(), c.blocks.has_value()) << c.label;
    if (!layout) continue;
    EXPECT_EQ(layout->block_starts.size(), *c.blocks) << c.label;
    EXPECT_EQ(layout->block_starts.front(), 32u) << c.label;
    EXPECT_GE(layout->end_bit, layout->block_starts.back() + kSmallestBlockBits) << c.label;
    EXPECT_TRUE(std::is_sorted(layout->block_starts.begin(), layout->block_starts.end())) << c.label;
  }
  // Patterns that pass the spacing and the CRC fold are still no blocks.
  EXPECT_FALSE(decode_bzip2_blocks(block_patterns(1000, kSmallestBlockBits), std::uint64_t{64} << 20).has_value());
}

TEST(Bzip2Blocks, DecodesOnTheCallingThreadWhenNoThreadCanStart) {
  if (!kwm::test_support::kAddressLimitUsable) GTEST_SKIP() << kwm::test_support::kAddressLimitSkip;
  const Sample& s = sample();
  // The heap keeps what the decoding needs, so that only the threads' stacks find no room.
  const auto keep_heap = [] {
    // Requests below 32 MiB then come from the heap, and freed memory stays there up to 1 GiB.
    // Allocating and freeing 28 MiB thus leaves that much room for the decoder; volatile keeps the
    // compiler from dropping the pair.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    void* volatile reserve = malloc(std::size_t{28} << 20);
    free(reserve);
  };
  // Thread stacks, usually 8 MiB each, do not fit into 2 MiB of headroom, yet the decoded text
  // must still be complete.
  const auto run = kwm::test_support::run_with_address_headroom(
      std::size_t{2} << 20,
      [&] {
        const auto decoded = decode_bzip2_blocks(s.stream, std::uint64_t{64} << 20);
        return decoded && decoded->bytes == s.text ? 0 : 1;
      },
      keep_heap);
  EXPECT_TRUE(run.exited) << "killed by signal " << run.status;
  EXPECT_EQ(run.status, 0);
}

// A one-entry archive around a bzip2 stream, as a temporary file.
class TempArchive {
 public:
  TempArchive(const std::string& entry_data, std::uint32_t crc, std::uint32_t size) {
    // A writable array, because mkstemp replaces the X characters in place; path_ is copied
    // afterwards for that reason.
    char name[] = "/tmp/kwm-zip-test-XXXXXX";
    fd_ = ::mkstemp(name);
    path_ = name;
    std::string bytes;
    // ZIP numbers are little-endian, so the low byte goes first.
    auto u16 = [&](unsigned v) { bytes.append({static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}); };
    auto u32 = [&](std::uint32_t v) {
      u16(v & 0xFFFF);
      u16(v >> 16);
    };
    const std::string entry_name = "license.toml";
    const auto data_size = static_cast<std::uint32_t>(entry_data.size());
    // Method 12 is bzip2. The comma operator evaluates from left to right, which keeps the fields
    // in order.
    u32(0x04034b50), u16(46), u16(0), u16(12), u16(0), u16(0), u32(crc), u32(data_size), u32(size);
    u16(static_cast<unsigned>(entry_name.size())), u16(0);
    bytes += entry_name + entry_data;
    // Taken before the directory header is appended, as the end record needs its start. The last
    // zero in that header is the offset of the local header, which opens the file.
    const auto directory_offset = static_cast<std::uint32_t>(bytes.size());
    u32(0x02014b50), u16(46), u16(46), u16(0), u16(12), u16(0), u16(0), u32(crc), u32(data_size), u32(size);
    u16(static_cast<unsigned>(entry_name.size())), u16(0), u16(0), u16(0), u16(0), u32(0), u32(0);
    bytes += entry_name;
    const auto directory_size = static_cast<std::uint32_t>(bytes.size()) - directory_offset;
    u32(0x06054b50), u16(0), u16(0), u16(1), u16(1), u32(directory_size), u32(directory_offset), u16(0);
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Removes the name alone; a descriptor already handed out can still read the file.
  ~TempArchive() { ::unlink(path_.c_str()); }
  kwm::File take_file() { return kwm::File(fd_); }

 private:
  int fd_ = -1;
  std::string path_;
};

TEST(Bzip2Blocks, ArchiveReaderGivesTheSameContentAndChecks) {
  const Sample& s = sample();
  const auto size = static_cast<std::uint32_t>(s.text.size());
  struct Case {
    const char* label;
    std::string data;
    std::uint32_t crc;
    std::vector<std::string> outcome;  // empty: the text
    std::uint64_t limit = kwm::zip::kMaxEntrySize;
  };
  std::string corrupt = s.stream;
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x10);
  std::string not_utf8_text = s.text;
  // 0xFF occurs nowhere in valid UTF-8. The CRC below is taken from the changed text, so the
  // checksum passes and the encoding check has to catch it.
  not_utf8_text[not_utf8_text.size() - 5] = '\xFF';
  // The sample's 1,500,000 bytes exceed the 1,048,576 allowed in the bound case. Both pattern
  // cases contain no real block and must end as invalid data.
  const Case cases[] = {
      {"many blocks", s.stream, crc_of(s.text), {}},
      {"wrong CRC", s.stream, crc_of(s.text) ^ 1u, {"Invalid checksum"}},
      {"cut short", s.stream.substr(0, s.stream.size() - 1000), crc_of(s.text),
       {"decompression not finished but EOF reached"}},
      {"corrupt block", corrupt, crc_of(s.text), {"bzip2: invalid data"}},
      {"not UTF-8", bzip2(not_utf8_text, 1), crc_of(not_utf8_text), {"stream did not contain valid UTF-8"}},
      {"over the bound", s.stream, crc_of(s.text), {"entry is larger than the 1 MiB limit"}, std::uint64_t{1} << 20},
      {"block patterns back to back", packed_block_patterns(std::size_t{1} << 20), 0, {"bzip2: invalid data"}},
      {"block patterns a smallest block apart", block_patterns(50000, kSmallestBlockBits), 0, {"bzip2: invalid data"}},
  };
  for (const Case& c : cases) {
    TempArchive archive_file(c.data, c.crc, size);
    auto archive = kwm::zip::Archive::open(archive_file.take_file());
    ASSERT_TRUE(archive) << c.label;
    auto entry = archive->open_entry("license.toml");
    ASSERT_TRUE(entry) << c.label;
    auto text = kwm::zip::read_entry_text(*entry, c.limit);
    if (c.outcome.empty()) {
      ASSERT_TRUE(text) << c.label << ": " << kwm::message_text(text.error());
      EXPECT_TRUE(*text == s.text) << c.label;
    } else {
      ASSERT_FALSE(text) << c.label;
      EXPECT_EQ(std::vector<std::string>{kwm::message_text(text.error())}, c.outcome) << c.label;
    }
  }
}

}  // namespace
