// Runs the parser over the public Fluent syntax fixtures: every entry the fixture shows as Junk
// must be a syntax error with the same text, every message and term must parse to the same
// tree (comments aside) and be registered by a bundle.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fluent/bundle.hpp"
#include "fluent/syntax.hpp"
#include "support/json.hpp"
#include "support/conformance_dir.hpp"
#include "support/files.hpp"

namespace kwm::fluent {
namespace {

using kwm::test_support::Json;
using kwm::test_support::JsonReader;
using kwm::test_support::read_file;

// --- one canonical text form for both trees -----------------------------------------------

std::string canonical(const Pattern& pattern);
// Expressions, patterns and arguments nest in one another, so these declarations must come before
// the first definition.
std::string canonical(const Expression& expression);

// Writes positional arguments first, then named ones, each followed by a comma: ("x", a: 1)
// becomes (Str"x",a=Num(1),). The JSON side builds the same layout, so a change here has to be
// made there too.
std::string canonical(const CallArguments& arguments) {
  std::string out = "(";
  for (const Expression& positional : arguments.positional) out += canonical(positional) + ",";
  for (const NamedArgument& named : arguments.named) {
    out += named.name + "=";
    // A named value is one of two literals; std::get below throws if it is neither.
    if (const auto* text = std::get_if<StringLiteral>(&named.value)) {
      out += "Str\"" + text->value + "\",";
    } else {
      out += "Num(" + std::get<NumberLiteral>(named.value).raw + "),";
    }
  }
  return out + ")";
}

// Each kind of node gets its own prefix, so the text "1" and the number 1 stay different: Str"1"
// and Num(1). std::visit needs an overload for every alternative, so a new kind of expression does
// not compile until it is handled here.
std::string canonical(const Expression& expression) {
  struct Visitor {
    std::string operator()(const StringLiteral& node) const { return "Str\"" + node.value + "\""; }
    // Uses the number as written, so 1 and 1.0 count as different trees.
    std::string operator()(const NumberLiteral& node) const { return "Num(" + node.raw + ")"; }
    std::string operator()(const VariableReference& node) const { return "Var(" + node.id + ")"; }
    std::string operator()(const MessageReference& node) const {
      return "Msg(" + node.id + (node.attribute ? "." + *node.attribute : "") + ")";
    }
    // Absent arguments and an empty list differ: {-t} gives Term(t) and {-t()} gives Term(t()).
    std::string operator()(const TermReference& node) const {
      return "Term(" + node.id + (node.attribute ? "." + *node.attribute : "") +
             (node.arguments ? canonical(*node.arguments) : "") + ")";
    }
    std::string operator()(const FunctionReference& node) const {
      return "Fn(" + node.id + canonical(node.arguments) + ")";
    }
    // A placeable nested in another adds its own braces to those the pattern writes, so {{"a"}}
    // gives {{Str"a"}}.
    std::string operator()(const Placeable& node) const {
      return "{" + canonical(*node.expression) + "}";
    }
    std::string operator()(const SelectExpression& node) const {
      std::string out = "Sel(" + canonical(*node.selector) + ";";
      for (const Variant& variant : node.variants) {
        // The marks keep the default flag and the key's type in the comparison: a default variant
        // [other] starts with *other=, a numeric key [1] with #1=.
        if (variant.is_default) out += '*';
        if (variant.key.is_number) out += '#';
        out += variant.key.name + "=" + canonical(variant.value) + ";";
      }
      return out + ")";
    }
  };
  return std::visit(Visitor{}, expression.value);
}

// "Hi {$x}" becomes [T"Hi ",{Var(x)},]. Neighbouring text elements are not joined, so text split
// differently from the fixture counts as a mismatch.
std::string canonical(const Pattern& pattern) {
  std::string out = "[";
  for (const PatternElement& element : pattern.elements) {
    if (const auto* text = std::get_if<TextElement>(&element)) {
      out += "T\"" + text->value + "\",";
    } else {
      out += '{' + canonical(*std::get<Placeable>(element).expression) + "},";
    }
  }
  return out + "]";
}

// A message m with value M and attribute a of value A becomes m=[T"M",] .a=[T"A",]. A term starts
// with a dash, and a message without a value shows null, which is distinct from an empty pattern,
// []. Other kinds of entry give an empty string.
std::string canonical_entry(const Entry& entry) {
  std::string out;
  const std::vector<Attribute>* attributes = nullptr;
  if (const auto* message = std::get_if<Message>(&entry)) {
    out = message->id + "=" + (message->value ? canonical(*message->value) : "null");
    attributes = &message->attributes;
  } else if (const auto* term = std::get_if<Term>(&entry)) {
    out = "-" + term->id + "=" + canonical(term->value);
    attributes = &term->attributes;
  }
  if (attributes != nullptr) {
    for (const Attribute& attribute : *attributes) {
      out += " ." + attribute.id + "=" + canonical(attribute.value);
    }
  }
  return out;
}

// The fixtures keep string literals as written; resolve their escapes like the parser does.
std::string unescape(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Plain characters are copied, and so is a backslash at the very end, which has nothing to
    // escape.
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      out.push_back(raw[i]);
      continue;
    }
    const char e = raw[++i];
    if (e == 'u' || e == 'U') {
      const std::size_t digits = e == 'u' ? 4 : 6;
      std::uint32_t cp = static_cast<std::uint32_t>(std::stoul(raw.substr(i + 1, digits), nullptr, 16));
      i += digits;
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
      std::string encoded;
      // UTF-8 by hand, with six bits in each trailing byte. For U+00E9 the lead byte is 0xC0 | 3 =
      // 0xC3 and the next 0x80 | 0x29 = 0xA9.
      if (cp < 0x80) {
        encoded.push_back(static_cast<char>(cp));
      } else if (cp < 0x800) {
        encoded.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        encoded.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else if (cp < 0x10000) {
        encoded.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        encoded.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        encoded.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        encoded.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        encoded.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        encoded.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        encoded.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
      out += encoded;
    } else {
      out.push_back(e);
    }
  }
  return out;
}

std::string canonical_json_pattern(const Json& pattern);

std::string json_id(const Json& node) { return node["name"].text; }

std::string canonical_json_arguments(const Json& arguments);

// Counterpart of canonical(const Expression&) for the fixture's JSON. The two must agree to the
// character, since the comparison is between the finished strings.
std::string canonical_json_expression(const Json& node) {
  const std::string& type = node["type"].text;
  auto attribute = [&]() -> std::string {
    return node["attribute"].is_null() ? "" : "." + json_id(node["attribute"]);
  };
  // Only this side resolves escapes, because the value in the parsed tree already has them
  // resolved.
  if (type == "StringLiteral") return "Str\"" + unescape(node["value"].text) + "\"";
  if (type == "NumberLiteral") return "Num(" + node["value"].text + ")";
  if (type == "VariableReference") return "Var(" + json_id(node["id"]) + ")";
  if (type == "MessageReference") return "Msg(" + json_id(node["id"]) + attribute() + ")";
  if (type == "TermReference") {
    return "Term(" + json_id(node["id"]) + attribute() +
           (node["arguments"].is_null() ? "" : canonical_json_arguments(node["arguments"])) + ")";
  }
  if (type == "FunctionReference") {
    return "Fn(" + json_id(node["id"]) + canonical_json_arguments(node["arguments"]) + ")";
  }
  if (type == "Placeable") return "{" + canonical_json_expression(node["expression"]) + "}";
  if (type == "SelectExpression") {
    std::string out = "Sel(" + canonical_json_expression(node["selector"]) + ";";
    for (const Json& variant : node["variants"].items) {
      const Json& key = variant["key"];
      // A numeric key keeps its text under "value", an identifier key under "name".
      out += std::string(variant["default"].boolean ? "*" : "") +
             (key["type"].text == "NumberLiteral" ? "#" + key["value"].text : key["name"].text) +
             "=" + canonical_json_pattern(variant["value"]) + ";";
    }
    return out + ")";
  }
  // An unfamiliar type gives a form the parsed tree has for no expression, so it shows up as a
  // mismatch instead of passing unnoticed.
  return "?" + type;
}

// Named values go through the general expression form, which yields the same Str and Num texts as
// the two branches for the parsed tree.
std::string canonical_json_arguments(const Json& arguments) {
  std::string out = "(";
  for (const Json& positional : arguments["positional"].items) {
    out += canonical_json_expression(positional) + ",";
  }
  for (const Json& named : arguments["named"].items) {
    out += json_id(named["name"]) + "=" + canonical_json_expression(named["value"]) + ",";
  }
  return out + ")";
}

std::string canonical_json_pattern(const Json& pattern) {
  std::string out = "[";
  for (const Json& element : pattern["elements"].items) {
    if (element["type"].text == "TextElement") {
      out += "T\"" + element["value"].text + "\",";
    } else {
      out += '{' + canonical_json_expression(element["expression"]) + "},";
    }
  }
  return out + "]";
}

// Expects a Message or a Term, the two kinds the caller passes. The dash for terms and null for a
// missing value match canonical_entry.
std::string canonical_json_entry(const Json& entry) {
  const bool is_term = entry["type"].text == "Term";
  std::string out = (is_term ? "-" : "") + json_id(entry["id"]) + "=" +
                    (entry["value"].is_null() ? "null" : canonical_json_pattern(entry["value"]));
  for (const Json& attribute : entry["attributes"].items) {
    out += " ." + json_id(attribute["id"]) + "=" + canonical_json_pattern(attribute["value"]);
  }
  return out;
}

// -------------------------------------------------------------------------------------------

std::filesystem::path fixtures_dir() {
  return kwm::test_support::conformance_dir(KWM_CONFORMANCE_DIR) / "fluent" / "test" / "fixtures";
}

// An empty list means that the fixture passed.
struct FixtureOutcome {
  std::vector<std::string> failures;
};

// Compares one .ftl file with the .json file of the same name beside it. Apart from unreadable
// JSON, a failure does not end the check, so one run shows every difference in the fixture.
FixtureOutcome check_fixture(const std::filesystem::path& ftl_path) {
  FixtureOutcome outcome;
  auto fail = [&](std::string text) { outcome.failures.push_back(std::move(text)); };
  std::filesystem::path json_path = ftl_path;
  json_path.replace_extension(".json");
  const std::optional<Json> expected = JsonReader(read_file(json_path)).read();
  if (!expected) {
    fail("unreadable JSON " + json_path.string());
    return outcome;
  }
  // Kept as a separate string because the junk offsets are checked against it below.
  const std::string source = read_file(ftl_path);
  ParseResult parsed = parse_resource(source);

  std::vector<std::string> expected_junk;
  std::vector<std::string> expected_entries;
  for (const Json& entry : (*expected)["body"].items) {
    const std::string& type = entry["type"].text;
    // Comments are left out on both sides, so they do not shift the positions at which entries are
    // compared.
    if (type == "Junk") expected_junk.push_back(entry["content"].text);
    if (type == "Message" || type == "Term") expected_entries.push_back(canonical_json_entry(entry));
  }
  std::vector<std::string> junk;
  std::vector<std::string> entries;
  for (const Entry& entry : parsed.resource.body) {
    if (const auto* j = std::get_if<Junk>(&entry)) {
      junk.push_back(j->content);
      // The offsets are a half-open range into the source: end is one past the last byte of the
      // junk.
      if (source.substr(j->start, j->end - j->start) != j->content) fail("junk offsets do not match");
    } else if (std::holds_alternative<Message>(entry) || std::holds_alternative<Term>(entry)) {
      entries.push_back(canonical_entry(entry));
    }
  }
  // The parser is to report one error for each junk entry; pairing errors with entries further
  // down builds on that.
  if (parsed.errors.size() != expected_junk.size()) {
    fail("syntax errors: " + std::to_string(parsed.errors.size()) + ", junk entries expected: " +
         std::to_string(expected_junk.size()));
  }
  for (std::size_t i = 0; i < std::max(junk.size(), expected_junk.size()); ++i) {
    const std::string got = i < junk.size() ? junk[i] : "<none>";
    const std::string want = i < expected_junk.size() ? expected_junk[i] : "<none>";
    if (got != want) fail("junk #" + std::to_string(i) + ": got [" + got + "] want [" + want + "]");
  }
  for (std::size_t i = 0; i < std::max(entries.size(), expected_entries.size()); ++i) {
    const std::string got = i < entries.size() ? entries[i] : "<none>";
    const std::string want = i < expected_entries.size() ? expected_entries[i] : "<none>";
    if (got != want) fail("entry #" + std::to_string(i) + ":\n  got  " + got + "\n  want " + want);
  }
  // Every error lies inside its Junk entry.
  std::size_t error_index = 0;
  for (const Entry& entry : parsed.resource.body) {
    const auto* j = std::get_if<Junk>(&entry);
    // The index moves on only at junk entries, so the nth error is held against the nth of them.
    // The bound matters when there are fewer errors than junk entries, which has already been
    // reported above.
    if (j == nullptr || error_index >= parsed.errors.size()) continue;
    const ParseError& error = parsed.errors[error_index++];
    // An empty range, with start equal to end, is accepted, even at the very end of the entry.
    if (error.start < j->start || error.end > j->end || error.start > error.end) {
      fail("error range outside its junk entry");
    }
  }

  Bundle bundle({"en-US"});
  // The ids are copied before the resource is moved into the bundle, as its body cannot be relied
  // on after that. A dash marks the terms.
  std::vector<std::string> ids;
  for (const Entry& entry : parsed.resource.body) {
    if (const auto* message = std::get_if<Message>(&entry)) ids.push_back(message->id);
    if (const auto* term = std::get_if<Term>(&entry)) ids.push_back("-" + term->id);
  }
  // Conflicts are not counted as failures: an id defined twice is still registered through its
  // first definition.
  bundle.add_resource(std::move(parsed.resource));
  for (const std::string& id : ids) {
    // find_term takes the id without the dash that was added above to tell terms from messages.
    const bool registered = id[0] == '-' ? bundle.find_term(id.substr(1)) != nullptr : bundle.has_message(id);
    if (!registered) fail("not registered: " + id);
  }
  return outcome;
}

TEST(FluentConformance, EveryFixtureParsesAsExpected) {
  const std::filesystem::path dir = fixtures_dir();
  // Absent fixtures skip the test, while a directory that exists but holds no .ftl file fails it
  // below.
  if (!std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "Fluent syntax fixtures not found at " << dir
                 << kwm::test_support::kConformanceDirHint;
  }
  std::vector<std::filesystem::path> fixtures;
  for (const auto& item : std::filesystem::directory_iterator(dir)) {
    if (item.path().extension() == ".ftl") fixtures.push_back(item.path());
  }
  // Directory iteration has no fixed order; sorting makes the order of reported failures
  // repeatable.
  std::sort(fixtures.begin(), fixtures.end());
  ASSERT_FALSE(fixtures.empty()) << "no fixtures in " << dir;
  std::size_t passed = 0;
  for (const auto& fixture : fixtures) {
    const FixtureOutcome outcome = check_fixture(fixture);
    if (outcome.failures.empty()) {
      ++passed;
      continue;
    }
    // ADD_FAILURE does not return, so the remaining failures and fixtures are still reported.
    for (const std::string& failure : outcome.failures) {
      ADD_FAILURE() << fixture.filename().string() << ": " << failure;
    }
  }
  std::cout << "Fluent syntax fixtures passed: " << passed << "/" << fixtures.size() << "\n";
  EXPECT_EQ(passed, fixtures.size());
}

}  // namespace
}  // namespace kwm::fluent
