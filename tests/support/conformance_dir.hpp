// Where the conformance tests find the public test vectors.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace kwm::test_support {

// The folder named by the environment variable KWM_CONFORMANCE_DIR when it is set and not empty,
// otherwise the folder the build was configured with (the CMake setting of the same name).
inline std::filesystem::path conformance_dir(const char* configured) {
  const char* from_environment = std::getenv("KWM_CONFORMANCE_DIR");
  if (from_environment != nullptr && *from_environment != '\0') return from_environment;
  return configured;
}

// What a test skipped for want of the vectors adds to its message.
inline constexpr std::string_view kConformanceDirHint =
    " (run with KWM_CONFORMANCE_DIR=<folder> in the environment, or configure with "
    "-DKWM_CONFORMANCE_DIR=<folder>; <folder> is the shared conformance folder)";

}  // namespace kwm::test_support
