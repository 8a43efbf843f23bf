// TOML 1.0 reader: a document whose tables keep their entries in document order, with the
// byte range of every key and value, and an error that renders as a positioned report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/result.hpp"

namespace kwm::toml {

// A range of byte offsets into the parsed text, start <= end; start == end is a valid empty range.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

enum class ValueKind : std::uint8_t {
  String,
  Integer,
  Float,
  Boolean,
  OffsetDateTime,
  LocalDateTime,
  LocalDate,
  LocalTime,
  Array,
  InlineTable,
  Table,          // a [section], a table made by dotted keys, or the implicit parent of a header
  ArrayOfTables,  // [[section]]
};

struct Date {
  std::int32_t year = 0;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
};

struct Time {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint32_t nanosecond = 0;  // fraction of the second, truncated to nanoseconds
};

struct Offset {
  bool z = false;            // written as Z (or z)
  std::int16_t minutes = 0;  // east of UTC; 0 with z
};

// The four datetime kinds: offset date-time (all three parts), local date-time (date and time),
// local date (date only), local time (time only).
struct Datetime {
  std::optional<Date> date;
  std::optional<Time> time;
  std::optional<Offset> offset;
};

// The datetime written back as text: YYYY-MM-DD, "T" between date and time, HH:MM:SS, then
// "." and the fraction without trailing zeros when it is not zero, then "Z" or +HH:MM / -HH:MM.
std::string datetime_text(const Datetime& datetime);

class Table;
class Value;
struct Entry;

class Value {
 public:
  ValueKind kind() const;
  // The value as written (strings with their quotes; arrays and inline tables bracket to bracket;
  // a section from its header's "[" to the end of its last value); none for implicit tables.
  std::optional<Span> span() const;

  bool is_table() const;  // Table or InlineTable
  bool is_array() const;  // Array or ArrayOfTables
  bool is_datetime() const;

  // Each accessor requires the matching kind.
  const std::string& as_string() const;  // decoded text
  std::int64_t as_integer() const;
  double as_float() const;
  bool as_boolean() const;
  const Datetime& as_datetime() const;
  const std::vector<Value>& as_array() const;  // Array, or ArrayOfTables (elements are Table values)
  const Table& as_table() const;               // Table or InlineTable

  // --- construction, used by the parser and by tests ---
  static Value string(std::string text, std::optional<Span> span);
  static Value integer(std::int64_t number, std::optional<Span> span);
  static Value floating(double number, std::optional<Span> span);
  static Value boolean(bool flag, std::optional<Span> span);
  static Value datetime(const Datetime& datetime, std::optional<Span> span);  // kind from the parts present
  static Value array(std::vector<Value> elements, std::optional<Span> span, bool of_tables = false);
  static Value table(Table table, std::optional<Span> span, bool inline_table = false);

  Value(Value&& other) noexcept
      : payload_(other.payload_),
        start_(other.start_),
        end_(other.end_),
        kind_(other.kind_),
        has_span_(other.has_span_) {
    other.payload_.integer = 0;
    other.kind_ = ValueKind::Boolean;
    other.has_span_ = false;
  }
  Value& operator=(Value&&) noexcept;
  ~Value() {
    if (kind_ != ValueKind::Integer && kind_ != ValueKind::Float && kind_ != ValueKind::Boolean) release();
  }

 private:
  Value() noexcept = default;
  // Frees the contents of a string, datetime, array or table, tearing nested containers down
  // without recursion, and leaves a boolean behind.
  void release() noexcept;
  // An integer and its byte range, made in place: the parser's most common value.
  static Value integer_at(std::int64_t number, std::uint32_t start, std::uint32_t end) noexcept {
    Value value;
    value.kind_ = ValueKind::Integer;
    value.payload_.integer = number;
    value.start_ = start;
    value.end_ = end;
    value.has_span_ = true;
    return value;
  }

  // Strings, datetimes, arrays and tables live on the heap; the other kinds are held inline.
  union Payload {
    std::int64_t integer;
    double floating;
    bool boolean;
    std::string* string;
    Datetime* datetime;
    std::vector<Value>* array;
    Table* table;
  };
  Payload payload_{0};
  // Byte range of the value as written; for tables the range is kept by the table itself.
  std::uint32_t start_ = 0;
  std::uint32_t end_ = 0;
  ValueKind kind_ = ValueKind::Boolean;
  bool has_span_ = false;
  friend class Parser;
  friend class Table;
};

class Table {
 public:
  Table();
  Table(Table&&) noexcept;
  Table& operator=(Table&&) noexcept;
  ~Table();

  // In document order: the order in which each key first occurs, a section counting where its
  // header stands.
  const std::vector<Entry>& entries() const;
  // Entry by decoded key text, or nullptr.
  const Entry* find(std::string_view key) const;

  // For tests and the parser: append an entry (no duplicate check).
  void push_back(Entry entry);

 private:
  // Index slot: the key's hash in the upper half, entry index + 1 in the lower; 0 is empty.
  using Slot = std::uint64_t;
  static constexpr std::size_t kIndexThreshold = 12;

  const Entry* find_hashed(std::string_view key, std::uint64_t hash) const;
  // Appends an entry whose key the table does not hold; in_order when the table has kept its
  // keys ascending so far and this key sorts after all of them.
  void append(Entry&& entry, bool in_order);
  // Appends an entry without indexing it, which is left to the caller.
  void push_entry(Entry&& entry);
  // Sizes the index (making it when there is none) to be at most half full with count entries,
  // keeping the slots it has.
  void reserve_index(std::size_t count);
  void insert_slot(std::uint64_t hash, std::size_t index);
  // The slot a hash starts probing at: its top bits, so that a slot alone tells where it belongs.
  std::size_t home_slot(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> index_shift_); }

  std::vector<Entry> entries_;
  std::unique_ptr<Slot[]> index_;  // open addressing, built once an unordered table grows past a few entries
  std::size_t index_mask_ = 0;
  unsigned index_shift_ = 63;
  // The table's byte range (a section or an inline table); none for implicit and dotted tables.
  std::uint32_t start_ = 0;
  std::uint32_t end_ = 0;
  bool has_span_ = false;
  bool ordered_ = true;          // keys so far strictly ascending: found by binary search, no index
  bool has_containers_ = false;  // some entry holds an array or a table
  std::uint8_t origin_ = 0;      // how the parser came to define it
  bool presized_ = false;        // the parser has sized it from a look-ahead
  friend class Parser;
  friend class Value;
};

struct Entry {
  std::string key;  // decoded text: quotes removed, escapes resolved
  Span key_span;    // the key as written; for a dotted key, its first part
  Value value;
};

// The reader's error: a message text, an optional byte range, a key path (outermost first) and an
// optional copy of the parsed text. It never has a cause.
class Error final : public ChainError {
 public:
  explicit Error(std::string message);

  const std::string& text() const;  // the message text alone
  std::optional<Span> span() const;
  void set_span(Span span);
  const std::vector<std::string>& key_path() const;
  void push_key_front(std::string key);
  const std::optional<std::string>& document_text() const;
  void set_document_text(std::string text);

  // With both a position and the document text: the positioned report
  //   "TOML parse error at line L, column C\n" + gutter lines + excerpt + carets + message + "\n".
  // Otherwise the short form: message + "\n", then "in `a.b`\n" when the key path is not empty.
  bool message(Sink& sink) const override;
  const ChainError* source() const override { return nullptr; }
  // TomlError { message: "...", span: Some(start..end) or None, keys: ["...", ...] }.
  DebugNode debug_form() const override;

 private:
  std::string text_;
  std::optional<Span> span_;
  std::vector<std::string> key_path_;
  std::optional<std::string> document_;
};

struct Document {
  Table root;
  Span root_span;    // from 0 to the end of the last top-level key/value line before the first header
  std::string text;  // the parsed text, kept for reports
};

// Parses a whole UTF-8 text. A parse error carries its position and the text. Byte ranges are kept
// as 32-bit offsets: a text of 4 GiB or more is refused.
Result<Document, Error> parse(std::string text);

}  // namespace kwm::toml
