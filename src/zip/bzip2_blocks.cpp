#include "zip/bzip2_blocks.hpp"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <new>
#include <thread>
#include <vector>

namespace kwm::zip::detail {

namespace {

// Every block begins with this 48-bit pattern (the BCD digits of pi), the end of the stream
// with the digits of the square root of pi; neither is aligned to a byte.
constexpr std::uint64_t kBlockMagic = 0x314159265359ULL;
constexpr std::uint64_t kEndMagic = 0x177245385090ULL;
constexpr std::uint64_t kMagicMask = (std::uint64_t{1} << 48) - 1;
constexpr std::size_t kHeaderSize = 4;  // "BZh" and the block-size digit
constexpr std::size_t kMaxThreads = 16;

// 56 bits starting at bit (big-endian bit order), zero-filled past the end.
std::uint64_t bits_at(std::string_view data, std::uint64_t bit) {
  const std::size_t byte = static_cast<std::size_t>(bit / 8);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    word <<= 8;
    if (byte + i < data.size()) word |= static_cast<unsigned char>(data[byte + i]);
  }
  return (word << (bit % 8)) >> 8;
}

std::uint64_t pattern_at(std::string_view data, std::uint64_t bit) { return bits_at(data, bit) >> 8 & kMagicMask; }

// The fewest bits a block can take for the decoder to accept it: the pattern (48), the block
// CRC (32), the randomised flag (1), the origin pointer (24), the map of used byte ranges (16)
// and at least one range of 16 (no byte in use is refused), the number of coding tables (3, at
// least two), the number of selectors (15, at least one) with one bit for each, per table its
// first length (5) and a bit per symbol (at least three: RUNA, RUNB and the end code), and at
// least one symbol before the end code, a bit each (an empty block is refused). Any real block spans at least this many bits, so two patterns closer than this
// cannot both begin blocks.
constexpr std::uint64_t kMinBlockBits = 48 + 32 + 1 + 24 + 16 + 16 + 3 + 15 + 1 + 2 * (5 + 3) + 2;

std::uint32_t read_u32_bits(std::string_view data, std::uint64_t bit) {
  return static_cast<std::uint32_t>(bits_at(data, bit) >> 24);
}

// Appends bits [from, to) of data to out, which ends on a byte boundary.
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  void put_bits(std::uint64_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) put_bit(static_cast<unsigned>(value >> i) & 1u);
  }
  void copy(std::string_view data, std::uint64_t from, std::uint64_t to) {
    while (from < to && (from % 8 != 0 || used_ != 0)) {
      put_bit(static_cast<unsigned>(static_cast<unsigned char>(data[from / 8]) >> (7 - from % 8)) & 1u);
      ++from;
    }
    // Whole bytes, byte-aligned on both sides.
    if (from < to) {
      const std::size_t first = static_cast<std::size_t>(from / 8);
      const std::size_t count = static_cast<std::size_t>((to - from) / 8);
      out_.append(data.substr(first, count));
      from += static_cast<std::uint64_t>(count) * 8;
    }
    while (from < to) {
      put_bit(static_cast<unsigned>(static_cast<unsigned char>(data[from / 8]) >> (7 - from % 8)) & 1u);
      ++from;
    }
  }
  void copy_shifted(std::string_view data, std::uint64_t from, std::uint64_t to) {
    // Byte-aligned output, unaligned input: two source bytes make one output byte.
    if (used_ != 0 || from % 8 == 0) return copy(data, from, to);
    const unsigned shift = static_cast<unsigned>(from % 8);
    while (to - from >= 8) {
      const std::size_t i = static_cast<std::size_t>(from / 8);
      const unsigned high = static_cast<unsigned char>(data[i]);
      const unsigned low = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0u;
      out_.push_back(static_cast<char>(((high << shift) | (low >> (8 - shift))) & 0xFFu));
      from += 8;
    }
    copy(data, from, to);
  }
  void finish() {
    while (used_ != 0) put_bit(0);
  }

 private:
  void put_bit(unsigned bit) {
    pending_ = static_cast<unsigned char>((static_cast<unsigned>(pending_) << 1) | bit);
    if (++used_ == 8) {
      out_.push_back(static_cast<char>(pending_));
      pending_ = 0;
      used_ = 0;
    }
  }
  std::string& out_;
  unsigned char pending_ = 0;
  unsigned used_ = 0;
};

// A stream of its own for one block: the header, the block's bits, the end pattern and, as
// the stream's CRC, the block's CRC.
std::string standalone_block(std::string_view stream, std::uint64_t from, std::uint64_t to) {
  std::string out(stream.substr(0, kHeaderSize));
  out.reserve(static_cast<std::size_t>((to - from) / 8 + 16));
  BitWriter writer(out);
  writer.copy_shifted(stream, from, to);
  writer.put_bits(kEndMagic, 48);
  writer.put_bits(read_u32_bits(stream, from + 48), 32);
  writer.finish();
  return out;
}

struct BlockJob {
  std::string output;
  std::uint32_t crc32 = 0;
  bool ok = false;
};

class Budget {
 public:
  explicit Budget(std::uint64_t limit) : left_(limit) {}
  bool take(std::uint64_t amount) {
    std::uint64_t current = left_.load(std::memory_order_relaxed);
    do {
      if (current < amount || failed_.load(std::memory_order_relaxed)) return false;
    } while (!left_.compare_exchange_weak(current, current - amount, std::memory_order_relaxed));
    return true;
  }
  void fail() { failed_.store(true, std::memory_order_relaxed); }
  bool failed() const { return failed_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> left_;
  std::atomic<bool> failed_{false};
};

// A decompressor state, ended however the decoding leaves.
class BlockDecompressor {
 public:
  BlockDecompressor() { open_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
  ~BlockDecompressor() {
    if (open_) BZ2_bzDecompressEnd(&stream_);
  }
  BlockDecompressor(const BlockDecompressor&) = delete;
  BlockDecompressor& operator=(const BlockDecompressor&) = delete;

  bool open() const { return open_; }
  bz_stream& stream() { return stream_; }

 private:
  bz_stream stream_{};
  bool open_ = false;
};

// Decodes bits [from, to) of stream as one block into job.
void decode_block(std::string_view stream, std::uint64_t from, std::uint64_t to, BlockJob& job, Budget& budget) {
  const std::string input = standalone_block(stream, from, to);
  BlockDecompressor decompressor;
  if (!decompressor.open()) return;
  bz_stream& bz = decompressor.stream();
  bz.next_in = const_cast<char*>(input.data());
  bz.avail_in = static_cast<unsigned int>(input.size());
  std::string& out = job.output;
  std::size_t produced = 0;
  int status = BZ_OK;
  while (status == BZ_OK && !budget.failed()) {
    if (produced == out.size()) {
      const std::size_t grow = std::max<std::size_t>(out.size(), std::size_t{1} << 20);
      if (!budget.take(grow)) break;
      out.resize(out.size() + grow);
    }
    const std::size_t room = std::min<std::size_t>(out.size() - produced, UINT_MAX);
    bz.next_out = out.data() + produced;
    bz.avail_out = static_cast<unsigned int>(room);
    status = BZ2_bzDecompress(&bz);
    produced += room - bz.avail_out;
    if (status == BZ_OK && bz.avail_in == 0 && bz.avail_out > 0) break;  // cut short
  }
  if (status != BZ_STREAM_END || bz.avail_in != 0) return;
  out.resize(produced);
  job.crc32 = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()));
  job.ok = true;
}

// Decodes every block, on up to kMaxThreads threads; false when one of them fails or the
// budget runs out. Threads that cannot be started leave their share to the others.
bool decode_blocks(std::string_view stream, const BlockLayout& layout, std::vector<BlockJob>& jobs,
                   std::uint64_t output_budget) {
  const auto block_end = [&](std::size_t i) {
    return i + 1 < layout.block_starts.size() ? layout.block_starts[i + 1] : layout.end_bit;
  };
  Budget budget(output_budget);
  std::atomic<std::size_t> next{0};
  auto worker = [&]() noexcept {
    try {
      for (std::size_t i; (i = next.fetch_add(1)) < jobs.size() && !budget.failed();) {
        decode_block(stream, layout.block_starts[i], block_end(i), jobs[i], budget);
        if (!jobs[i].ok) budget.fail();
      }
    } catch (const std::exception&) {
      budget.fail();
    }
  };
  const std::size_t thread_count =
      std::min<std::size_t>({jobs.size(), std::max(1u, std::thread::hardware_concurrency()), kMaxThreads});
  std::vector<std::thread> threads;
  try {
    threads.reserve(thread_count);
    for (std::size_t t = 1; t < thread_count; ++t) threads.emplace_back(worker);
  } catch (const std::exception&) {
    // std::system_error when the system refuses a thread, std::bad_alloc for its state: fewer
    // threads than asked for, the ones running and this one do the work.
  }
  worker();
  for (std::thread& thread : threads) thread.join();
  return !budget.failed();
}

std::optional<DecodedContent> decode_in_parallel(std::string_view stream, std::uint64_t output_budget) {
  const std::optional<BlockLayout> layout = find_bzip2_blocks(stream);
  if (!layout || layout->block_starts.size() < 2) return std::nullopt;
  if (layout->end_bit + 48 + 32 > static_cast<std::uint64_t>(stream.size()) * 8) return std::nullopt;

  // The stream's CRC folds the block CRCs; a mismatch means a boundary was found where none is.
  std::uint32_t combined = 0;
  for (const std::uint64_t start : layout->block_starts) {
    combined = ((combined << 1) | (combined >> 31)) ^ read_u32_bits(stream, start + 48);
  }
  if (combined != read_u32_bits(stream, layout->end_bit + 48)) return std::nullopt;

  std::vector<BlockJob> jobs(layout->block_starts.size());
  if (!decode_blocks(stream, *layout, jobs, output_budget)) return std::nullopt;

  DecodedContent content;
  std::size_t total = 0;
  for (const BlockJob& job : jobs) total += job.output.size();
  content.bytes.reserve(total);
  uLong crc = crc32_z(0, Z_NULL, 0);
  for (BlockJob& job : jobs) {
    content.bytes.append(job.output);
    crc = crc32_combine64(crc, job.crc32, static_cast<z_off64_t>(job.output.size()));
    std::string().swap(job.output);
  }
  content.crc32 = static_cast<std::uint32_t>(crc);
  return content;
}

}  // namespace

std::optional<BlockLayout> find_bzip2_blocks(std::string_view stream) {
  if (stream.size() < kHeaderSize + 10 || stream.substr(0, 3) != "BZh" || stream[3] < '1' || stream[3] > '9') {
    return std::nullopt;
  }
  // A pattern that starts at bit offset r of byte i fully covers byte i + 1, whose value is then
  // one of eight per pattern; only bytes that match one of those values are looked at closely.
  bool candidate[256] = {};
  for (const std::uint64_t magic : {kBlockMagic, kEndMagic}) {
    for (unsigned offset = 0; offset < 8; ++offset) {
      // Bits 8 - offset .. 15 - offset of the pattern, counted from its first bit.
      candidate[(magic >> (48 - 16 + offset)) & 0xFF] = true;
    }
  }
  // Patterns come in order of position. The first must begin a block right after the header,
  // each stands at least a smallest block after the one before, and the first end pattern ends
  // the search; so the list never holds more than one entry per kMinBlockBits of the stream.
  BlockLayout layout;
  const std::uint64_t total_bits = static_cast<std::uint64_t>(stream.size()) * 8;
  for (std::size_t i = 1; i < stream.size(); ++i) {
    if (!candidate[static_cast<unsigned char>(stream[i])]) continue;
    // A pattern whose second byte is byte i starts in byte i - 1.
    for (unsigned offset = 0; offset < 8; ++offset) {
      const std::uint64_t bit = static_cast<std::uint64_t>(i - 1) * 8 + offset;
      if (bit + 48 > total_bits) break;
      const std::uint64_t value = pattern_at(stream, bit);
      if (value != kBlockMagic && value != kEndMagic) continue;
      if (layout.block_starts.empty() ? bit != kHeaderSize * 8 : bit - layout.block_starts.back() < kMinBlockBits) {
        return std::nullopt;
      }
      if (value == kEndMagic) {
        layout.end_bit = bit;
        return layout;
      }
      layout.block_starts.push_back(bit);
    }
  }
  return std::nullopt;
}

std::optional<DecodedContent> decode_bzip2_blocks(std::string_view stream, std::uint64_t output_budget) {
  try {
    return decode_in_parallel(stream, output_budget);
  } catch (const std::bad_alloc&) {
    // The whole-stream decoder needs less memory besides its output.
    return std::nullopt;
  }
}

}  // namespace kwm::zip::detail
