// Differential check of the block-parallel bzip2 decoder: whatever it decodes, the whole-stream
// decoder must decode to the same bytes.
#include <bzlib.h>
#include <zlib.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zip/bzip2_blocks.hpp"

namespace {

constexpr std::uint64_t kBudget = std::uint64_t{4} << 20;

// The first stream of data, or nothing when it does not decode within twice the budget.
bool decode_whole(std::string_view data, std::string& out) {
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) std::abort();
  stream.next_in = const_cast<char*>(data.data());
  stream.avail_in = static_cast<unsigned int>(data.size());
  out.resize(static_cast<std::size_t>(2 * kBudget));
  stream.next_out = out.data();
  stream.avail_out = static_cast<unsigned int>(out.size());
  int status = BZ_OK;
  while (status == BZ_OK && stream.avail_out > 0) {
    const unsigned int before_in = stream.avail_in;
    const unsigned int before_out = stream.avail_out;
    status = BZ2_bzDecompress(&stream);
    if (status == BZ_OK && stream.avail_in == before_in && stream.avail_out == before_out) break;
  }
  out.resize(out.size() - stream.avail_out);
  BZ2_bzDecompressEnd(&stream);
  return status == BZ_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  const auto parallel = kwm::zip::detail::decode_bzip2_blocks(stream, kBudget);
  if (!parallel) return 0;
  std::string whole;
  if (!decode_whole(stream, whole)) std::abort();
  if (whole != parallel->bytes) std::abort();
  const auto crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(whole.data()), whole.size()));
  if (crc != parallel->crc32) std::abort();
  return 0;
}
