/*
 * Loads one entry's content into a string and checks it. read_entry_text chooses the path by
 * method: a bzip2 entry is first offered to the threaded block decoder and, if that gives nothing,
 * goes through read_bzip2, while other entries go through read_stored. File access is by
 * positioned reads, so the descriptor's own position plays no part. The size limit is applied
 * while content grows, before the UTF-8 and CRC-32 checks that come last.
 */
#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include "zip/bzip2_blocks.hpp"
#include "zip/positioned_read.hpp"
#include "unicode/utf8.hpp"
#include "zip/zip.hpp"

namespace kwm::zip {

namespace {

constexpr std::size_t kStoredChunk = std::size_t{1} << 20;
constexpr std::size_t kCompressedChunk = std::size_t{256} << 10;
// The first output buffer: a few times the compressed size, within these bounds.
constexpr std::size_t kFirstOutputMinimum = std::size_t{16} << 10;
constexpr std::size_t kFirstOutputMaximum = std::size_t{1} << 20;

// A limit that is a whole number of MiB is named in MiB, others in bytes: 67108864 gives "64 MiB
// limit", 1000 gives "1000 byte limit".
IoError too_large(std::uint64_t limit) {
  std::string text = "entry is larger than the ";
  if (limit % (1024 * 1024) == 0) {
    text += std::to_string(limit / (1024 * 1024));
    text += " MiB limit";
  } else {
    text += std::to_string(limit);
    text += " byte limit";
  }
  return IoError::with_message(IoErrorKind::InvalidData, std::move(text));
}

// Bytes of the file that lie at or after offset.
std::uint64_t bytes_from(std::uint64_t file_size, std::uint64_t offset) {
  return offset < file_size ? file_size - offset : 0;
}

// Grows the content chunk by chunk, so a size claimed beyond the end of the file costs at most one
// chunk of buffer in excess before the short read stops it.
Result<std::string, IoError> read_stored(const int fd, const std::uint64_t file_size, const std::uint64_t offset,
                                         const std::uint64_t size, const std::uint64_t limit) {
  std::string content;
  // The reservation never exceeds what the file really holds.
  content.reserve(static_cast<std::size_t>(std::min({size, bytes_from(file_size, offset), limit})));
  std::uint64_t done = 0;
  while (done < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kStoredChunk));
    // Tested before the buffer grows, so nothing past the limit is read. With a 2 MiB entry and a
    // limit of 1.5 MiB the first chunk is read and the second refused; content of exactly the
    // limit passes.
    if (done + want > limit) return fail(too_large(limit));
    const std::size_t old_size = content.size();
    content.resize(old_size + want);
    // The pointer is taken after the resize, which may have moved the buffer.
    auto got = detail::read_at(fd, offset + done, reinterpret_cast<unsigned char*>(content.data()) + old_size, want);
    if (!got) return fail(std::move(got).error());
    if (*got < want) return fail(detail::unexpected_eof());
    done += want;
  }
  return content;
}

// Callers must deal with BZ_OK and BZ_STREAM_END first; here both would end up in the default case
// as an error.
IoError bzip2_error(int code) {
  switch (code) {
    case BZ_DATA_ERROR: return IoError::with_message(IoErrorKind::InvalidData, "bzip2: invalid data");
    case BZ_DATA_ERROR_MAGIC: return IoError::with_message(IoErrorKind::InvalidData, "bzip2: bz2 header missing");
    case BZ_SEQUENCE_ERROR: return IoError::with_message(IoErrorKind::Other, "bzip2: sequence of operations invalid");
    case BZ_PARAM_ERROR: return IoError::with_message(IoErrorKind::InvalidInput, "bzip2: invalid parameters");
    case BZ_MEM_ERROR: return IoError::of_kind(IoErrorKind::OutOfMemory);
    default: return IoError::with_message(IoErrorKind::Other, "bzip2: unexpected decompressor status");
  }
}

IoError bzip2_cut_short() {
  return IoError::with_message(IoErrorKind::UnexpectedEof, "decompression not finished but EOF reached");
}

// Releases the decoder on each way out of read_bzip2. libbz2 keeps a pointer back to the
// bz_stream, so the object must stay at one address from init to end.
struct Bzip2Stream {
  bz_stream stream{};
  // Set only once init has succeeded, so the destructor never ends a state that was not set up.
  bool open = false;
  ~Bzip2Stream() {
    if (open) BZ2_bzDecompressEnd(&stream);
  }
};

// Decodes one bzip2 stream from the entry's data; whatever follows its end is left unread.
Result<std::string, IoError> read_bzip2(const int fd, const std::uint64_t file_size, const std::uint64_t offset,
                                        const std::uint64_t size, const std::uint64_t limit) {
  Bzip2Stream decoder;
  if (const int status = BZ2_bzDecompressInit(&decoder.stream, 0, 0); status != BZ_OK) {
    return fail(bzip2_error(status));
  }
  decoder.open = true;
  bz_stream& stream = decoder.stream;

  // Zero when the entry is empty or starts at or past the end of the file. The loop then marks the
  // input as ended on its first pass, and the decoder's call without input ends in
  // bzip2_cut_short.
  const std::size_t input_size =
      static_cast<std::size_t>(std::min<std::uint64_t>({size, bytes_from(file_size, offset), kCompressedChunk}));
  const auto input = std::make_unique<unsigned char[]>(std::max<std::size_t>(input_size, 1));
  std::uint64_t consumed = 0;  // compressed bytes handed to the decoder
  bool input_ended = false;

  std::string output;
  // The output grows with the data that really arrives, and never past limit + 1 bytes: one
  // byte beyond the limit tells that the content is too large. No content reaches the largest
  // limit, so that one needs no byte beyond it.
  const std::uint64_t capacity_bound = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  // 2 KiB of input gives 8 KiB, raised to the 16 KiB minimum; a full 256 KiB chunk gives exactly
  // the 1 MiB maximum.
  const std::uint64_t first_size = std::clamp<std::uint64_t>(std::uint64_t{input_size} * 4, kFirstOutputMinimum,
                                                             kFirstOutputMaximum);
  output.resize(static_cast<std::size_t>(std::min<std::uint64_t>(first_size, capacity_bound)));
  std::size_t produced = 0;

  for (;;) {
    // Refilled only when the decoder has taken everything, because the read overwrites the buffer
    // that next_in points into.
    if (stream.avail_in == 0 && !input_ended) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - consumed, input_size));
      std::size_t got = 0;
      if (want > 0) {
        auto read = detail::read_at(fd, offset + consumed, input.get(), want);
        if (!read) return fail(std::move(read).error());
        got = *read;
      }
      // Either the entry's compressed size is used up or the file ends early; both count as the
      // end of input.
      if (got == 0) {
        input_ended = true;
      } else {
        consumed += got;
        stream.next_in = reinterpret_cast<char*>(input.get());
        stream.avail_in = static_cast<unsigned int>(got);
      }
    }
    if (produced == output.size()) {
      if (output.size() >= capacity_bound) return fail(too_large(limit));
      // The size is at least 1 even for a limit of 0, so doubling always gains room. With a 64 MiB
      // limit a 1 MiB buffer doubles up to 64 MiB, then gains the one extra byte.
      output.resize(static_cast<std::size_t>(std::min<std::uint64_t>(output.size() * 2, capacity_bound)));
    }
    const std::size_t room = std::min<std::size_t>(output.size() - produced, UINT_MAX);
    // Set anew on each pass, since a resize may have moved the output.
    stream.next_out = output.data() + produced;
    stream.avail_out = static_cast<unsigned int>(room);
    const int status = BZ2_bzDecompress(&stream);
    produced += room - stream.avail_out;
    // Comes before the status checks, so content over the limit is reported as too large even when
    // the same call ends the stream or fails.
    if (produced > limit) return fail(too_large(limit));
    if (status == BZ_STREAM_END) break;
    if (status != BZ_OK) return fail(bzip2_error(status));
    // A full output buffer is no proof of a cut: the decoder may still hold decoded bytes, so the
    // loop must give it more room first.
    if (stream.avail_in == 0 && input_ended && stream.avail_out > 0) return fail(bzip2_cut_short());
  }
  output.resize(produced);
  return output;
}

// zlib's length parameter is a 32-bit uInt, hence pieces of 1 GiB, each continuing the previous
// CRC. Empty content gives 0.
std::uint32_t crc32_of(std::string_view bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::size_t chunk = std::min<std::size_t>(left, std::size_t{1} << 30);
    crc = ::crc32(crc, p, static_cast<uInt>(chunk));
    p += chunk;
    left -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

// Large bzip2 entries are decoded block by block on several threads. Their compressed bytes
// are read whole first, so this is done only up to a bound on those.
constexpr std::uint64_t kParallelMinimum = std::uint64_t{256} << 10;
constexpr std::uint64_t kParallelMaximum = std::uint64_t{16} << 20;

// Gives nothing on any failure, read errors included, and the caller then starts over with
// read_bzip2. With a 64 MiB limit the block buffers get 32 MiB, so an entry that decodes to 40 MiB
// takes that slower path too.
std::optional<detail::DecodedContent> try_parallel_bzip2(const int fd, const std::uint64_t file_size,
                                                         const std::uint64_t offset, const std::uint64_t size,
                                                         const std::uint64_t limit) {
  const std::uint64_t available = std::min(size, bytes_from(file_size, offset));
  if (available < kParallelMinimum || available > std::min(limit, kParallelMaximum) ||
      std::thread::hardware_concurrency() < 2) {
    return std::nullopt;
  }
  std::string compressed(static_cast<std::size_t>(available), '\0');
  auto got = detail::read_at(fd, offset, reinterpret_cast<unsigned char*>(compressed.data()), compressed.size());
  if (!got || *got != compressed.size()) return std::nullopt;
  // Half the bound, since the blocks are joined into one more buffer at the end.
  return detail::decode_bzip2_blocks(compressed, limit / 2);
}

}  // namespace

Result<std::string, IoError> read_entry_text(EntryReader& entry, std::uint64_t size_limit) {
  std::optional<std::uint32_t> known_crc;
  Result<std::string, IoError> content = std::string();
  if (entry.method_ == Method::Bzip2) {
    if (auto decoded =
            try_parallel_bzip2(entry.fd_, entry.file_size_, entry.data_offset_, entry.compressed_size_, size_limit)) {
      known_crc = decoded->crc32;
      content = std::move(decoded->bytes);
    } else {
      // Also the path that names every fault of the data.
      content = read_bzip2(entry.fd_, entry.file_size_, entry.data_offset_, entry.compressed_size_, size_limit);
    }
  } else {
    // For a stored entry the compressed size is also the content's size.
    content = read_stored(entry.fd_, entry.file_size_, entry.data_offset_, entry.compressed_size_, size_limit);
  }
  if (!content) return content;
  if (!unicode::is_valid_utf8(*content)) {
    return fail(IoError::with_message(IoErrorKind::InvalidData, "stream did not contain valid UTF-8"));
  }
  // The threaded path computed its CRC from the decoded blocks, so using it still checks the
  // content and saves a second pass over the bytes.
  const std::uint32_t crc = known_crc ? *known_crc : crc32_of(*content);
  if (crc != entry.crc32_) return fail(IoError::with_message(IoErrorKind::InvalidData, "Invalid checksum"));
  return content;
}

}  // namespace kwm::zip
