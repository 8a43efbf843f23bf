// Parses generated license records (the top-level keys of a license, then a [metrics] section of
// N entries) with the reader and, for comparison, with toml++. Every allocation goes through the
// counting operator new below, so each run also reports the peak heap use of the parse and the
// heap the finished document keeps, both relative to the text size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "toml/toml.hpp"

#if KWM_BENCH_TOMLPLUSPLUS
#include <toml++/toml.h>
#endif

namespace {

// Counting is switched on only for the one parse per benchmark that measures memory, so that the
// timed parses run on the plain allocator.
bool g_counting = false;
std::size_t g_live_bytes = 0;
std::size_t g_peak_bytes = 0;

void* counted_allocation(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  if (g_counting) {
    g_live_bytes += malloc_usable_size(block);
    if (g_live_bytes > g_peak_bytes) g_peak_bytes = g_live_bytes;
  }
  return block;
}

void counted_release(void* block) noexcept {
  if (block == nullptr) return;
  if (g_counting) g_live_bytes -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void operator delete(void* block) noexcept { counted_release(block); }
void operator delete[](void* block) noexcept { counted_release(block); }
void operator delete(void* block, std::size_t) noexcept { counted_release(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_release(block); }

namespace {

// A license record whose [metrics] section holds `metrics` entries, their names ascending or, when
// shuffled, in a scrambled order (which the reader checks through a hash index instead).
const std::string& license_text(std::size_t metrics, bool shuffled = false) {
  static std::map<std::pair<std::size_t, bool>, std::string> texts;
  std::string& text = texts[{metrics, shuffled}];
  if (!text.empty()) return text;
  text =
      "lid = \"0c5e7b4a-1b2c-4d5e-8f90-123456789abc\"\n"
      "hid = \"HID-4711\"\n"
      "system_uuid = \"9a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9\"\n"
      "license_start = \"2024-01-05\"\n"
      "support_start = \"2024-01-05\"\n"
      "support_stop = \"2026-01-05\"\n"
      "user_name = \"ACME Tools Ltd.\"\n"
      "user_code = \"U-1001\"\n"
      "product_name = \"Kiln Workload Monitor\"\n"
      "product_code = \"KWM\"\n"
      "bargain_code = \"B-2024-17\"\n"
      "major_release = 1\n"
      "minor_release = 5\n"
      "edition = \"Enterprise\"\n"
      "license_type = \"subscription\"\n"
      "product_type = \"server\"\n"
      "valid_thru = inf\n"
      "\n[metrics]\n";
  char line[64];
  for (std::size_t i = 0; i < metrics; ++i) {
    // an odd multiplier modulo a power of ten above the count permutes the names
    const std::size_t name = shuffled ? (i * 7919 + 13) % 1000000 : i;
    const int length = std::snprintf(line, sizeof line, "metric_name_%06zu = %zu\n", name, (i * 2654435761U) % 4000000000U);
    text.append(line, static_cast<std::size_t>(length));
  }
  return text;
}

// With --benchmark_repetitions, the fastest repetition beside mean and median: on a busy machine
// it is the figure least disturbed by other work.
double fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// Heap use of one parse, outside the timed loop: the peak while parsing and what the finished
// document keeps, both relative to the text size (the text itself, handed over, is not counted).
template <class Parse>
void report_memory(benchmark::State& state, const std::string& text, Parse parse) {
  std::string copy = text;
  g_live_bytes = 0;
  g_peak_bytes = 0;
  g_counting = true;
  std::size_t kept = 0;
  parse(std::move(copy), kept);
  g_counting = false;
  const auto size = static_cast<double>(text.size());
  state.counters["text_MB"] = size / 1e6;
  state.counters["peak_x_text"] = static_cast<double>(g_peak_bytes) / size;
  state.counters["kept_x_text"] = static_cast<double>(kept) / size;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Parses with the reader; the document is freed before returning, as in the timed loop.
void reader_parse(std::string text, std::size_t& kept) {
  auto parsed = kwm::toml::parse(std::move(text));
  if (!parsed) std::abort();
  kept = g_live_bytes;  // the handed-over text was allocated before counting began
  benchmark::DoNotOptimize(parsed->root.entries().size());
}

void reader_run(benchmark::State& state, bool shuffled) {
  const std::string& text = license_text(static_cast<std::size_t>(state.range(0)), shuffled);
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = text;  // parse() takes the text over; the copy is not part of the parse
    state.ResumeTiming();
    auto parsed = kwm::toml::parse(std::move(copy));
    if (!parsed) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(parsed->root.entries().size());
  }
  report_memory(state, text, reader_parse);
}

void BM_Reader(benchmark::State& state) { reader_run(state, false); }
void BM_ReaderShuffled(benchmark::State& state) { reader_run(state, true); }

// The reader runs first: a heap that another parser has left full of small free blocks slows
// the allocator for whoever comes next, and the figures are meant to compare the parsers.
BENCHMARK(BM_Reader)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ReaderShuffled)->Arg(200000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

#if KWM_BENCH_TOMLPLUSPLUS
void tomlplusplus_parse(std::string text, std::size_t& kept) {
  const std::size_t before = g_live_bytes;
  toml::table table = toml::parse(std::string_view(text));
  kept = g_live_bytes - before;
  benchmark::DoNotOptimize(table.size());
}

void BM_TomlPlusPlus(benchmark::State& state) {
  const std::string& text = license_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    toml::table table = toml::parse(std::string_view(text));
    benchmark::DoNotOptimize(table.size());
  }
  report_memory(state, text, tomlplusplus_parse);
}
BENCHMARK(BM_TomlPlusPlus)->Arg(1000)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
#endif


}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("KWM_BENCH_FRESH_PAGES") == nullptr) {
    // Keeps freed memory in the process, so that every repeated parse measures its own work and
    // not the kernel handing out the pages that the previous one returned (large blocks are
    // otherwise mapped and unmapped each time). Set KWM_BENCH_FRESH_PAGES to measure with them.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
