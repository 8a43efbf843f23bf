// Feeds arbitrary bytes to the package reader as a file.
#include <cstddef>
#include <cstdint>

#include "fuzz/zip/memory_file.hpp"
#include "license/package_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto result = kwm::license::read_license_package(kwm::fuzz::memory_file(data, size), "license.toml");
  if (!result) {
    // Every message of the chain must be writable.
    for (const kwm::ChainError* e = &result.error(); e != nullptr; e = e->source()) (void)kwm::message_text(*e);
    (void)result.error().debug_string(kwm::license::DebugForm::MultiLine);
  }
  return 0;
}
