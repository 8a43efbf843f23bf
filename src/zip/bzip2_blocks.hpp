// Decoding the blocks of one bzip2 stream on several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kwm::zip::detail {

struct DecodedContent {
  std::string bytes;
  std::uint32_t crc32 = 0;  // CRC-32 (ZIP's) of bytes
};

// Splits the bzip2 stream at the start of stream into its blocks, decodes them in parallel and
// joins them. The output buffers together never hold more than output_budget bytes. Gives
// nothing when the stream cannot be decoded this way for any reason (too few blocks, a fault in
// the data, an apparent block boundary that is none, the budget reached): the caller then
// decodes the stream in one piece, which also names the fault.
std::optional<DecodedContent> decode_bzip2_blocks(std::string_view stream, std::uint64_t output_budget);

}  // namespace kwm::zip::detail
