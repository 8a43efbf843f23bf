// Feeds arbitrary bytes to the archive reader as a file and reads the entry "license.toml".
#include <cstddef>
#include <cstdint>

#include "fuzz/zip/memory_file.hpp"
#include "zip/zip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto archive = kwm::zip::Archive::open(kwm::fuzz::memory_file(data, size));
  if (!archive) return 0;
  auto entry = archive->open_entry("license.toml");
  if (!entry) return 0;
  // A small bound keeps every run quick; the bound's path is the same for any value.
  auto text = kwm::zip::read_entry_text(*entry, std::uint64_t{1} << 20);
  (void)text;
  return 0;
}
