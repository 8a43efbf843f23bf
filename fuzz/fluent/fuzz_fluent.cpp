// libFuzzer target over the FTL parser, the bundle and the formatter.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fluent_fuzz_case.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!kwm::fluent::fuzzing::run_fluent_case(text)) __builtin_trap();
  return 0;
}
