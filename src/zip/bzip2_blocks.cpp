#include "zip/bzip2_blocks.hpp"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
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

struct Boundary {
  std::uint64_t bit;  // position of the pattern's first bit, counted from the stream's start
  bool end_of_stream;
};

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

// Every position where one of the two patterns stands, in order. A pattern that starts at bit
// offset r of byte i fully covers byte i + 1, whose value is then one of eight per pattern;
// only bytes that match one of those values are looked at closely.
std::vector<Boundary> find_boundaries(std::string_view data) {
  bool candidate[256] = {};
  for (const std::uint64_t magic : {kBlockMagic, kEndMagic}) {
    for (unsigned offset = 0; offset < 8; ++offset) {
      // Bits 8 - offset .. 15 - offset of the pattern, counted from its first bit.
      candidate[(magic >> (48 - 16 + offset)) & 0xFF] = true;
    }
  }
  std::vector<Boundary> found;
  const std::uint64_t total_bits = static_cast<std::uint64_t>(data.size()) * 8;
  for (std::size_t i = 1; i < data.size(); ++i) {
    if (!candidate[static_cast<unsigned char>(data[i])]) continue;
    // A pattern whose second byte is byte i starts in byte i - 1.
    for (unsigned offset = 0; offset < 8; ++offset) {
      const std::uint64_t bit = static_cast<std::uint64_t>(i - 1) * 8 + offset;
      if (bit + 48 > total_bits) break;
      const std::uint64_t value = pattern_at(data, bit);
      if (value == kBlockMagic) found.push_back({bit, false});
      if (value == kEndMagic) found.push_back({bit, true});
    }
  }
  return found;
}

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
  std::uint64_t from = 0;
  std::uint64_t to = 0;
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

void decode_block(std::string_view stream, BlockJob& job, Budget& budget) {
  const std::string input = standalone_block(stream, job.from, job.to);
  bz_stream bz{};
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return;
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
  BZ2_bzDecompressEnd(&bz);
  if (status != BZ_STREAM_END || bz.avail_in != 0) return;
  out.resize(produced);
  job.crc32 = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()));
  job.ok = true;
}

}  // namespace

std::optional<DecodedContent> decode_bzip2_blocks(std::string_view stream, std::uint64_t output_budget) {
  if (stream.size() < kHeaderSize + 10 || stream.substr(0, 3) != "BZh" || stream[3] < '1' || stream[3] > '9') {
    return std::nullopt;
  }
  const std::vector<Boundary> boundaries = find_boundaries(stream.substr(0));
  // The blocks run from one block pattern to the next pattern; the first end pattern ends them.
  std::vector<BlockJob> jobs;
  std::optional<std::uint64_t> end_bit;
  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    if (boundaries[i].end_of_stream) {
      end_bit = boundaries[i].bit;
      break;
    }
    if (i + 1 == boundaries.size()) break;
    BlockJob job;
    job.from = boundaries[i].bit;
    job.to = boundaries[i + 1].bit;
    jobs.push_back(std::move(job));
  }
  if (!end_bit || jobs.size() < 2 || jobs.front().from != kHeaderSize * 8) return std::nullopt;
  if (*end_bit + 48 + 32 > static_cast<std::uint64_t>(stream.size()) * 8) return std::nullopt;

  // The stream's CRC folds the block CRCs; a mismatch means a boundary was found where none is.
  std::uint32_t combined = 0;
  for (const BlockJob& job : jobs) combined = ((combined << 1) | (combined >> 31)) ^ read_u32_bits(stream, job.from + 48);
  if (combined != read_u32_bits(stream, *end_bit + 48)) return std::nullopt;

  Budget budget(output_budget);
  const std::size_t thread_count =
      std::min<std::size_t>({jobs.size(), std::max(1u, std::thread::hardware_concurrency()), kMaxThreads});
  std::atomic<std::size_t> next{0};
  auto worker = [&]() {
    try {
      for (std::size_t i; (i = next.fetch_add(1)) < jobs.size() && !budget.failed();) {
        decode_block(stream, jobs[i], budget);
        if (!jobs[i].ok) budget.fail();
      }
    } catch (const std::exception&) {
      budget.fail();
    }
  };
  std::vector<std::thread> threads;
  try {
    for (std::size_t t = 1; t < thread_count; ++t) threads.emplace_back(worker);
  } catch (const std::exception&) {
    // Fewer threads than asked for: the ones running, and this one, do the work.
  }
  worker();
  for (std::thread& thread : threads) thread.join();
  if (budget.failed()) return std::nullopt;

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

}  // namespace kwm::zip::detail
