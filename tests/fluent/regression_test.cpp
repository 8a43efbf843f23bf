// Inputs the fuzzer once found troublesome, and hand-made hard cases, run through the same
// steps as the fuzz target: none may crash, hang or break the parser's invariants.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fluent_fuzz_case.hpp"

namespace kwm::fluent {
namespace {

TEST(FluentRegressions, EveryStoredCaseRunsClean) {
  const std::filesystem::path dir = KWM_FLUENT_REGRESSIONS_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::size_t count = 0;
  for (const auto& item : std::filesystem::directory_iterator(dir)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(fuzzing::run_fluent_case(text.str())) << item.path();
    ++count;
  }
  EXPECT_GT(count, 0u);
}

TEST(FluentRegressions, GeneratedHardCasesRunClean) {
  const std::string cases[] = {
      std::string(100000, '{'),
      "k = " + std::string(5000, '{') + std::string(5000, '}'),
      "k = { $x ->\n" + std::string(3000, '[') + "\n}",
      std::string(20000, '\n') + "k = v",
      "k = {\"" + std::string(10000, '\\') + "\"}",
      std::string(50000, '#'),
      "k =" + std::string(30000, ' ') + "\n" + std::string(30000, ' ') + ".a = b",
  };
  for (const std::string& text : cases) EXPECT_TRUE(fuzzing::run_fluent_case(text));
}

}  // namespace
}  // namespace kwm::fluent
