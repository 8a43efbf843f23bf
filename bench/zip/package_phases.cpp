// Times the stages of a package read one by one: archive and entry text, TOML parse, record
// entry, conversion. Usage: package_phases PACKAGE.zip [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/file.hpp"
#include "license/model.hpp"
#include "license/record_entry.hpp"
#include "toml/toml.hpp"
#include "zip/zip.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the fraction: a duration of 1500 microseconds gives 1.5.
double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Each stage hands its result to the next by move, and each clock reading both ends one stage and
// starts the following one, so the four figures add up to t4 - t0. The first failing step returns
// false before anything is printed.
bool run_once(const char* path) {
  const auto t0 = Clock::now();
  auto file = kwm::File::open_read_only(path);
  if (!file) return false;
  auto archive = kwm::zip::Archive::open(std::move(*file));
  if (!archive) return false;
  auto entry = archive->open_entry("license.toml");
  if (!entry) return false;
  auto text = kwm::zip::read_entry_text(*entry);
  if (!text) return false;
  // The first figure covers opening the file, the archive and the entry as well as reading the
  // text.
  const auto t1 = Clock::now();
  auto document = kwm::toml::parse(std::move(*text));
  if (!document) return false;
  const auto t2 = Clock::now();
  auto record = kwm::license::read_license_record(std::move(*document));
  if (!record) return false;
  const auto t3 = Clock::now();
  // Unlike the stages before it, the conversion has no failure to test for; its result is used
  // directly.
  auto data = kwm::license::license_data_from_serialized(std::move(*record));
  const auto t4 = Clock::now();
  // Printed after the last clock reading, so the output cost falls into no stage.
  std::printf("entry text %7.1f ms  parse %7.1f ms  record %7.1f ms  convert %7.1f ms  (%zu metrics)\n",
              milliseconds(t1 - t0), milliseconds(t2 - t1), milliseconds(t3 - t2), milliseconds(t4 - t3),
              data.metrics.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PACKAGE.zip [RUNS]\n", argv[0]);
    return 2;
  }
  // Every run starts again from opening the file and prints its own line; nothing is averaged.
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  for (int i = 0; i < runs; ++i) {
    if (!run_once(argv[1])) {
      std::fprintf(stderr, "reading %s failed\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
