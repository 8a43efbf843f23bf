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

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(FluentRegressions, GeneratedHardCasesRunClean) {
  const std::string cases[] = {
      // Nesting that does not go through placeables: call arguments and term arguments.
      "k = {" + repeated("F(", 50000),
      "k = {" + repeated("-t(", 50000),
      "k = {" + repeated("F(a, ", 20000),
      "k = " + repeated("{ $x ->\n *[a] ", 20000),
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

// Messages nested as deep as the parser allows, each referring to the next: formatting goes
// only as deep as its reference limit.
TEST(FluentRegressions, DeepNestingAcrossReferences) {
  std::string ftl;
  for (int i = 0; i < 40; ++i) {
    std::string body = "{m" + std::to_string(i + 1) + "}";
    for (std::size_t d = 1; d < kMaxExpressionDepth; ++d) body = "{ $x ->\n *[a] " + body + "\n}";
    ftl += 'm' + std::to_string(i) + " = " + body + "\n";
  }
  ftl += "m40 = end\n";
  ParseResult parsed = parse_resource(ftl);
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors[0].kind_text();
  EXPECT_TRUE(fuzzing::run_fluent_case(ftl));
}

}  // namespace
}  // namespace kwm::fluent
