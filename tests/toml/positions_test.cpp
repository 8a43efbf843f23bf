// Byte ranges of keys, values, sections and the top-level table, and document order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toml/toml.hpp"

namespace {

using kwm::toml::Entry;
using kwm::toml::Span;
using kwm::toml::Table;
using kwm::toml::Value;

// Follows a path of keys and array indexes separated by '/'; the last step must be a key.
const Entry* entry_at(const Table& root, const std::string& path) {
  // Three pointers hold the walk's state: the table for the next key lookup, the last value
  // reached and the last entry found. For `t/0/x`, `t` gives an array, `0` selects its first table
  // and `x` is looked up there.
  const Table* table = &root;
  const Value* value = nullptr;
  const Entry* entry = nullptr;
  std::size_t start = 0;
  while (start <= path.size()) {
    // find returns npos on the last step, and min turns that into the path's end. The next start
    // then lies past the end, which marks the step as the last.
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string step = path.substr(start, slash - start);
    start = slash + 1;
    if (value != nullptr && value->is_array()) {
      // After an array the step is read as an index; at and stoul throw on an index out of range
      // or a step that is not a number, which fails the test.
      value = &value->as_array().at(std::stoul(step));
      table = value->is_table() ? &value->as_table() : nullptr;
      continue;
    }
    // The step before led to a scalar, so there is nothing to look the key up in.
    if (table == nullptr) return nullptr;
    entry = table->find(step);
    if (entry == nullptr) return nullptr;
    value = &entry->value;
    table = value->is_table() ? &value->as_table() : nullptr;
    if (start > path.size()) return entry;
  }
  // Reached when the path ends on an index, since an array element has no entry to return.
  return nullptr;
}

std::string span_text(const std::string& text, const std::optional<Span>& span) {
  if (!span) return "<none>";
  return text.substr(span->start, span->end - span->start);
}

TEST(TomlPositions, KeysAndValuesAsWritten) {
  const struct {
    const char* document;
    const char* path;
    const char* key;    // the key's range as text
    const char* value;  // the value's range as text, or <none>
  } cases[] = {
      {"a = \"x\"", "a", "a", "\"x\""},
      {"\"quoted key\" = 1", "quoted key", "\"quoted key\"", "1"},
      {"'lit' = 'v'  # comment", "lit", "'lit'", "'v'"},
      {"\"\\u0041\" = true", "A", "\"\\u0041\"", "true"},
      {"s = \"\"\"\nline1\nline2\"\"\"\n", "s", "s", "\"\"\"\nline1\nline2\"\"\""},
      {"s = '''one\ntwo'''", "s", "s", "'''one\ntwo'''"},
      {"n = +1_000", "n", "n", "+1_000"},
      {"f = -1.5e+3", "f", "f", "-1.5e+3"},
      {"i = -inf", "i", "i", "-inf"},
      {"h = 0xFF", "h", "h", "0xFF"},
      {"d = 1979-05-27 07:32:00Z\n", "d", "d", "1979-05-27 07:32:00Z"},
      {"t = 07:32:00.5", "t", "t", "07:32:00.5"},
      {"arr = [ 1, [2, 3] ] ", "arr", "arr", "[ 1, [2, 3] ]"},
      {"arr = [\n  1,\n  2,\n]", "arr", "arr", "[\n  1,\n  2,\n]"},
      {"t = { x = 1, y = { z = 'two' } }", "t", "t", "{ x = 1, y = { z = 'two' } }"},
      {"t = { x = 1, y = { z = 'two' } }", "t/y", "y", "{ z = 'two' }"},
      {"t = { x = 1, y = { z = 'two' } }", "t/y/z", "z", "'two'"},
      {"t = { a.b = 1 }", "t/a", "a", "<none>"},
      // dotted keys: the top-level entry carries the first part's range, the table has none
      {"metrics.cpu = 4", "metrics", "metrics", "<none>"},
      {"metrics . \"cpu\" = 4", "metrics/cpu", "\"cpu\"", "4"},
      // sections: from the header's "[" to the end of the last value written in the section
      {"[sec]\nk = 1\nm = 'two'\n\n# trailing comment\n", "sec", "sec", "[sec]\nk = 1\nm = 'two'"},
      {"[sec]\n\n", "sec", "sec", "[sec]"},
      {"[ sec ]  # note\n", "sec", "sec", "[ sec ]"},
      {"[s]\na.b = 1\n", "s", "s", "[s]\na.b = 1"},
      {"[s]\nt = {x = [1]}\n[u]\n", "s", "s", "[s]\nt = {x = [1]}"},
      {"[a.b]\nx = 1", "a", "a", "<none>"},
      {"[a.b]\nx = 1", "a/b", "b", "[a.b]\nx = 1"},
      {"[a.b]\nx = 1\n[a]\ny = 2\n", "a", "a", "[a]\ny = 2"},
      {"[\"q.k\".'r']\n", "q.k/r", "'r'", "[\"q.k\".'r']"},
      {"[[t]]\nx = 1\n[[t]]\ny = 2\n", "t/0/x", "x", "1"},
      {"[[t]]\nx = 1\n[[t]]\ny = 2\n", "t", "t", "[[t]]\nx = 1\n[[t]]\ny = 2"},
  };
  for (const auto& c : cases) {
    const std::string text = c.document;
    auto parsed = kwm::toml::parse(text);
    ASSERT_TRUE(parsed) << c.document << "\n" << kwm::message_text(parsed.error());
    // The entry points into the parsed result, which therefore has to stay alive through the
    // checks below.
    const Entry* entry = entry_at(parsed->root, c.path);
    ASSERT_NE(entry, nullptr) << c.document << " / " << c.path;
    if (c.key != nullptr) {
      EXPECT_EQ(span_text(text, entry->key_span), c.key) << c.document << " / " << c.path;
    }
    if (c.value != nullptr) {
      EXPECT_EQ(span_text(text, entry->value.span()), c.value) << c.document << " / " << c.path;
    }
  }
}

// Elements carry a span but no key, so they are reached through as_array instead of entry_at,
// which must end on a key.
TEST(TomlPositions, ArrayElementsAndArrayTables) {
  const std::string text = "arr = [ 1, [2, 3] ]\n[[t]]\nx = 1\n[[t]]\ny = 2\n";
  auto parsed = kwm::toml::parse(text);
  ASSERT_TRUE(parsed);
  const auto& elements = parsed->root.find("arr")->value.as_array();
  EXPECT_EQ(span_text(text, elements[0].span()), "1");
  EXPECT_EQ(span_text(text, elements[1].span()), "[2, 3]");
  const auto& tables = parsed->root.find("t")->value.as_array();
  // Each element runs from its own header to its last value, without the line break that follows.
  EXPECT_EQ(span_text(text, tables[0].span()), "[[t]]\nx = 1");
  EXPECT_EQ(span_text(text, tables[1].span()), "[[t]]\ny = 2");
}

// The range starts at 0 and ends right after the last value above the first header, leaving out
// line breaks and comments. In `a = 1`, `b = 22`, `[s]` the second line starts at 6 and ends at
// 12. Without top-level values the end is 0, and a byte order mark adds its 3 bytes: 3 + 5 = 8.
TEST(TomlPositions, RootSpanEndsWithTheLastTopLevelValue) {
  const struct {
    const char* document;
    std::size_t end;
  } cases[] = {
      {"", 0},
      {"# only a comment\n\n", 0},
      {"[s]\nc = 3\n", 0},
      {"a = 1\nb = 22\n[s]\nc = 3", 12},
      {"a = 1   # comment\n\n", 5},
      {"metrics.cpu = 4\n[x]\n", 15},
      {"a = [\n1,\n2\n]\n", 12},
      {"\xEF\xBB\xBF" "a = 1\n", 8},
  };
  for (const auto& c : cases) {
    auto parsed = kwm::toml::parse(c.document);
    ASSERT_TRUE(parsed) << c.document;
    EXPECT_EQ(parsed->root_span, (Span{0, c.end})) << c.document;
  }
}

TEST(TomlPositions, ByteOffsetsCountTheByteOrderMark) {
  // The literal is split after the mark because a hex escape takes every hex digit that follows,
  // and `ab` would be read as part of it.
  auto parsed = kwm::toml::parse("\xEF\xBB\xBF" "ab = 'é'\n");
  ASSERT_TRUE(parsed);
  const Entry& entry = parsed->root.entries().front();
  EXPECT_EQ(entry.key_span, (Span{3, 5}));
  // The mark takes bytes 0 to 2, the key 3 and 4, and the opening quote is at 8. The accented
  // letter is two bytes in UTF-8, so the value ends at 12, not 11.
  EXPECT_EQ(entry.value.span(), (Span{8, 12}));
}

std::vector<std::string> keys_of(const Table& table) {
  std::vector<std::string> keys;
  for (const Entry& entry : table.entries()) keys.push_back(entry.key);
  return keys;
}

// A table keeps the place of its first mention, whichever way it was made.
TEST(TomlPositions, EntriesComeInDocumentOrder) {
  using Keys = std::vector<std::string>;
  auto parsed = kwm::toml::parse(
      "zeta = 1\n"
      "x.y = 1\n"
      "alpha = 2\n"
      "x.w = 3\n"
      "[c.d]\n"
      "[b]\n"
      "[c]\n"
      "k = 1\n"
      "[[a]]\n");
  ASSERT_TRUE(parsed);
  // `x` stays second although `x.w` comes after `alpha`, and `c` comes before `b` because `[c.d]`
  // already created it.
  EXPECT_EQ(keys_of(parsed->root), (Keys{"zeta", "x", "alpha", "c", "b", "a"}));
  EXPECT_EQ(keys_of(parsed->root.find("x")->value.as_table()), (Keys{"y", "w"}));
  // `d` precedes `k` since the subtable was written before the header `[c]`.
  EXPECT_EQ(keys_of(parsed->root.find("c")->value.as_table()), (Keys{"d", "k"}));
}

}  // namespace
