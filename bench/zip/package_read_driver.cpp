// Reads a license package the way the viewer does and prints how many metrics it holds.
// Usage: package_read_driver PACKAGE.zip
#include <cstdio>
#include <string>

#include "common/error.hpp"
#include "common/file.hpp"
#include "license/package_reader.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PACKAGE.zip\n", argv[0]);
    return 2;
  }
  auto file = kwm::File::open_read_only(argv[1]);
  if (!file) {
    std::fprintf(stderr, "%s\n", kwm::message_text(file.error()).c_str());
    return 1;
  }
  auto data = kwm::license::read_license_package(std::move(*file), "license.toml");
  if (!data) {
    std::string chain;
    for (const kwm::ChainError* e = &data.error(); e != nullptr; e = e->source()) {
      chain += kwm::message_text(*e);
      chain += '\n';
    }
    std::fputs(chain.c_str(), stderr);
    return 1;
  }
  std::printf("%zu metrics\n", data->metrics.size());
  return 0;
}
