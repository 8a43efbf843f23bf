// Decoding the blocks of one bzip2 stream on several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwm::zip::detail {

struct DecodedContent {
  std::string bytes;
  std::uint32_t crc32 = 0;  // CRC-32 (ZIP's) of bytes
};

// Where the blocks of one bzip2 stream begin, as bit positions from the start of the stream.
struct BlockLayout {
  std::vector<std::uint64_t> block_starts;  // ascending; the first right after the header
  std::uint64_t end_bit = 0;                // where the end-of-stream pattern stands
};

// The apparent block layout of the stream at the start of stream: every block pattern up to the
// first end pattern. Gives nothing when the stream has no header or no end pattern, or when a
// pattern stands closer to the one before than the smallest block the format allows, so the list
// holds at most one position for every 174 bits of stream.
std::optional<BlockLayout> find_bzip2_blocks(std::string_view stream);

// Splits the bzip2 stream at the start of stream into its blocks, decodes them in parallel and
// joins them. The output buffers together never hold more than output_budget bytes. Gives
// nothing when the stream cannot be decoded this way for any reason (too few blocks, a fault in
// the data, an apparent block boundary that is none, the budget reached, memory refused): the
// caller then decodes the stream in one piece, which also names the fault. Threads the system
// refuses leave their share to the ones running.
std::optional<DecodedContent> decode_bzip2_blocks(std::string_view stream, std::uint64_t output_budget);

}  // namespace kwm::zip::detail
