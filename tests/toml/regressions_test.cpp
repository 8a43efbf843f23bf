// Inputs that once made the reader misbehave: each must parse or be refused cleanly, and its
// report and datetime texts must render.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "toml/toml.hpp"

namespace {

namespace fs = std::filesystem;

// Visits the nested values with an explicit stack, so a deeply nested input costs heap space and
// not call depth. The stack holds pointers into the document, which must stay alive and unchanged
// until the walk ends.
void walk(const kwm::toml::Table& root) {
  std::vector<const kwm::toml::Value*> pending;
  for (const auto& entry : root.entries()) pending.push_back(&entry.value);
  while (!pending.empty()) {
    const kwm::toml::Value* value = pending.back();
    pending.pop_back();
    (void)value->span();
    if (value->is_table()) {
      for (const auto& entry : value->as_table().entries()) pending.push_back(&entry.value);
    } else if (value->is_array()) {
      for (const auto& element : value->as_array()) pending.push_back(&element);
    } else if (value->is_datetime()) {
      EXPECT_FALSE(kwm::toml::datetime_text(value->as_datetime()).empty());
    }
  }
}

TEST(TomlRegressions, EveryCaseParsesOrIsRefusedCleanly) {
  const fs::path folder = KWM_TOML_REGRESSIONS_DIR;
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  std::size_t count = 0;
  for (const auto& file : fs::directory_iterator(folder)) {
    // The folder's own notes are skipped because they are not a test input.
    if (!file.is_regular_file() || file.path().filename() == "README.md") continue;
    // Binary mode keeps carriage returns and other odd bytes exactly as stored, since they may be
    // what the case is about.
    std::ifstream in(file.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = kwm::toml::parse(text.str());
    if (parsed) {
      walk(parsed->root);
    } else {
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(kwm::message_text(parsed.error()).rfind("TOML parse error at line ", 0), 0U) << file.path();
    }
    ++count;
  }
  std::cout << count << " regression cases\n";
}

}  // namespace
