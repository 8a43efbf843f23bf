// The TOML parser, shared by the files that implement it (internal to the reader):
//   parser.cpp          the document, line by line: headers, key/value lines, comments, line ends
//   parser_tables.cpp   keys, [headers] and key/value pairs: which table an entry goes to
//   parser_entries.cpp  adding entries: duplicate checks, batched for large sections, and presizing
//   parser_values.cpp   values: strings, keywords, arrays and inline tables
//   parser_numbers.cpp  integers, floats and datetimes
//   parser_strings.cpp  the four string forms and escapes
//   parser_plain_line.cpp  a shortcut for the `key = digits` lines of large sections
//   scan.hpp            character classes and byte scanning
// One pass over the text with a cursor; a failure records its offset and message and unwinds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toml/toml.hpp"

namespace kwm::toml {

// How a table came to exist, which decides what may still add to it.
enum Origin : std::uint8_t {
  kImplicit = 0,  // the parent of a deeper header; a header of its own may still define it
  kHeader = 1,    // defined by its own [header] (or [[header]] element)
  kDotted = 2,    // made by dotted keys
};

inline constexpr std::size_t kMaxNesting = 128;  // arrays and inline tables, counted together
inline constexpr std::size_t kPresizeThreshold = 1024;  // entries of a section

inline constexpr std::string_view kExpectedValue = "string, number, boolean, date-time, array, inline table";
inline constexpr std::string_view kExpectedKey = "letter, digit, `-`, `_`, `\"`, `'`";

class Parser {
 public:
  explicit Parser(std::string_view text);

  // Fills root and root_span; false with failure_offset() and failure_message() set otherwise.
  bool run(Table& root, Span& root_span);
  std::size_t failure_offset() const { return failure_offset_; }
  std::string& failure_message() { return failure_message_; }

 private:
  struct Abort {};
  struct KeyPart {
    std::string text;  // decoded
    std::uint32_t start = 0;
    std::uint32_t end = 0;
  };
  // The keys that lead to the table being filled, for naming it in a message; a chain that runs
  // through an array names no table.
  struct Scope {
    const Scope* outer;
    const KeyPart* parts;
    std::size_t count;
    bool nameless;
  };

  // --- parser.cpp: the document
  // Records the failure "invalid <construct>\nexpected <expected>\n<cause>" (empty parts left
  // out) at `at` and unwinds to run().
  [[noreturn]] void fail(const char* at, std::string_view construct, std::string_view expected,
                         std::string_view cause);
  std::uint32_t offset(const char* at) const { return static_cast<std::uint32_t>(at - begin_); }
  const char* at_offset(std::uint32_t value) const { return begin_ + value; }
  void document(Table& root);
  void skip_blank() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
  }
  void skip_blank_lines_and_comments();  // inside arrays
  void comment();
  void line_end();
  Scope section_scope() const;
  // The current section (or the root, before the first header) reaches to the end of the value
  // of its latest key/value line.
  void value_ends_line(std::uint32_t value_end) {
    if (in_root_) {
      root_end_ = value_end;
    } else {
      section_->end_ = value_end;
    }
  }

  // --- parser_plain_line.cpp: `bare_key = digits` lines of a large section, in one go; false
  // leaves the line to keyval.
  bool plain_integer_line();

  // --- parser_tables.cpp: keys, headers and key/value pairs
  void header(Table& root);
  void keyval(Table& table, const Scope& scope, std::size_t depth);
  void keys(std::vector<KeyPart>& parts);
  void simple_key(KeyPart& part);
  Table* new_child(Table& parent, const KeyPart& part, std::uint8_t origin);
  std::string duplicate_cause(const std::string& key, const Scope& scope,
                              const std::vector<KeyPart>& parts, std::size_t count) const;
  static std::string dotted_cause(const std::vector<KeyPart>& parts, ValueKind kind);

  // --- parser_entries.cpp: adding entries
  // The entry of that key, or nullptr.
  Entry* find(Table& table, std::string_view key);
  // Adds an entry whose key the table does not hold.
  void append(Table& table, Entry&& entry);
  // Adds the entry of a key/value pair (its keys parts, the last one at count, under scope),
  // refusing a key that the table holds already.
  void add_pair(Table& table, Entry&& entry, const Scope& scope, const std::vector<KeyPart>& parts,
                std::size_t count);
  // Adds the entry when its key needs no lookup now: it sorts after every key of the table, or
  // it goes to the current section, whose index is checked in batches. False, with the entry
  // untouched, when the caller must look the key up.
  bool append_without_lookup(Table& table, Entry& entry);
  void append_deferred(Entry&& entry);
  // Looks the deferred entries up, failing on the first whose key repeats one.
  void check_deferred() {
    if (deferred_count_ != 0) check_batch();
  }
  void check_batch();
  // A large section is sized once from a look-ahead, when its entries first fill their storage.
  void presize_if_full(Table& table) {
    if (&table == section_ && !table.presized_ && table.entries_.size() >= kPresizeThreshold &&
        table.entries_.size() == table.entries_.capacity()) {
      presize(table);
    }
  }
  void presize(Table& table);

  // --- parser_values.cpp
  Value value(std::size_t depth, const Scope& scope);
  Value keyword(std::string_view word, Value result);
  Value array(std::size_t depth, const Scope& scope);
  Value inline_table(std::size_t depth, const Scope& scope);

  // --- parser_numbers.cpp
  // Digits that `accepts` takes, at least one, with single underscores between them; each digit
  // is handed to `take`.
  template <class Accepts, class Take>
  void digits(std::string_view construct, std::string_view expected, Accepts accepts, Take take);
  Value number_or_datetime();
  Value radix_integer(const char* start, int radix);
  Value float_number(const char* start);
  Value datetime(const char* start);
  Value local_time(const char* start);
  void time_fields(Time& time);
  unsigned two_digits(std::string_view construct);
  void check_number_end(std::string_view construct);

  // --- parser_strings.cpp
  std::string basic_string();
  std::string multiline_basic_string();
  std::string literal_string();
  std::string multiline_literal_string();
  void escape(std::string& out);
  void string_character(std::string_view construct, bool multiline, std::string_view closing);
  void utf8_or_fail(std::string_view construct);
  void multiline_start();
  const char* multiline_end(char quote);

  const char* begin_;
  const char* p_;  // the cursor
  const char* end_;

  Table* section_ = nullptr;  // the table that key/value lines currently fill
  bool in_root_ = true;
  std::uint32_t root_end_ = 0;
  std::vector<KeyPart> section_parts_;  // the current header's keys
  std::vector<KeyPart> header_parts_;
  std::vector<std::vector<KeyPart>> part_buffers_;  // one per nesting depth, reused line by line
  std::vector<Table*> presized_;

  // Entries appended to the current section but not yet looked up in its index: the last
  // deferred_count_ entries of section_, with their hashes. They are checked in document order,
  // the index slots of a batch fetched ahead; see parser_entries.cpp for when.
  static constexpr std::size_t kBatch = 64;
  std::size_t deferred_count_ = 0;
  std::array<std::uint64_t, kBatch> deferred_hashes_{};

  std::size_t failure_offset_ = 0;
  std::string failure_message_;
};

}  // namespace kwm::toml
