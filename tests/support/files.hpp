// Whole-file reading for the tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace kwm::test_support {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kwm::test_support
