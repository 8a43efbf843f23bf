// The TOML 1.0 parser: one pass over the text with a cursor, building tables in document order.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale.h>
#include <stdlib.h>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/calendar.hpp"
#include "common/hash.hpp"
#include "toml/toml.hpp"
#include "unicode/utf8.hpp"

namespace kwm::toml {

namespace {

// How a table came to exist, which decides what may still add to it.
enum Origin : std::uint8_t {
  kImplicit = 0,  // the parent of a deeper header; a header of its own may still define it
  kHeader = 1,    // defined by its own [header] (or [[header]] element)
  kDotted = 2,    // made by dotted keys
};

constexpr std::size_t kMaxNesting = 128;  // arrays and inline tables, counted together
constexpr std::size_t kPresizeThreshold = 1024;

enum CharClass : std::uint8_t {
  kBare = 1,
  kDigit = 2,
  kHex = 4,
  kNumberTail = 8,  // a character that would continue a number or a date if it stood right after one
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] |= kBare | kNumberTail;
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] |= kBare | kNumberTail;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] |= kBare | kDigit | kHex | kNumberTail;
  for (int c = 'a'; c <= 'f'; ++c) classes[static_cast<std::size_t>(c)] |= kHex;
  for (int c = 'A'; c <= 'F'; ++c) classes[static_cast<std::size_t>(c)] |= kHex;
  classes['_'] |= kBare | kNumberTail;
  classes['-'] |= kBare | kNumberTail;
  classes['+'] |= kNumberTail;
  classes['.'] |= kNumberTail;
  classes[':'] |= kNumberTail;
  return classes;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

inline std::uint8_t class_of(char c) { return kClasses[static_cast<unsigned char>(c)]; }
inline bool is_bare(char c) { return (class_of(c) & kBare) != 0; }
inline bool is_digit(char c) { return (class_of(c) & kDigit) != 0; }
inline bool is_hex(char c) { return (class_of(c) & kHex) != 0; }
inline int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

const char* kind_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::String: return "string";
    case ValueKind::Integer: return "integer";
    case ValueKind::Float: return "float";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::OffsetDateTime: return "offset datetime";
    case ValueKind::LocalDateTime: return "local datetime";
    case ValueKind::LocalDate: return "local date";
    case ValueKind::LocalTime: return "local time";
    case ValueKind::Array: return "array";
    case ValueKind::InlineTable: return "inline table";
    case ValueKind::Table: return "table";
    case ValueKind::ArrayOfTables: return "array of tables";
  }
  return "value";
}

// Occurrences of one byte value, eight bytes at a time.
std::size_t count_byte(const char* from, const char* to, char wanted) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  const std::uint64_t pattern = 0x0101010101010101ULL * static_cast<unsigned char>(wanted);
  std::size_t count = 0;
#if defined(__SSE2__)
  const __m128i wanted_bytes = _mm_set1_epi8(wanted);
  while (to - from >= 16 * 255) {
    // up to 255 rounds of per-byte match counts, then summed across the lanes
    __m128i counts = _mm_setzero_si128();
    for (int round = 0; round < 255; ++round, from += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, wanted_bytes));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  while (to - from >= 8) {
    std::uint64_t word;
    std::memcpy(&word, from, 8);
    const std::uint64_t x = word ^ pattern;  // zero bytes where the byte matched
    const std::uint64_t high = ~(((x & kLow7) + kLow7) | x | kLow7);
    count += static_cast<std::size_t>(((high >> 7) * 0x0101010101010101ULL) >> 56);
    from += 8;
  }
  for (; from != to; ++from) count += *from == wanted ? 1 : 0;
  return count;
}

// Byte-wise a < b, as std::string compares, eight bytes at a time.
inline bool key_less(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    std::uint64_t left;
    std::uint64_t right;
    std::memcpy(&left, a.data() + i, 8);
    std::memcpy(&right, b.data() + i, 8);
    if (left != right) return __builtin_bswap64(left) < __builtin_bswap64(right);
  }
  for (; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The number written by eight digit values (0 to 9, most significant in the lowest byte).
inline std::uint64_t eight_digits(std::uint64_t values) {
  values = (values * 10) + (values >> 8);
  values = (((values & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
            (((values >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >> 32;
  return values & 0xFFFFFFFFULL;
}

// Length of the run of bare-key characters (A-Z a-z 0-9 _ -) starting at p.
[[gnu::always_inline]] inline std::size_t bare_key_length(const char* p, const char* end) {
  const char* q = p;
#if defined(__SSE2__)
  while (end - q >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    const __m128i mark = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), mark)));
    if (mask != 0xFFFF) return static_cast<std::size_t>(q - p) + static_cast<std::size_t>(__builtin_ctz(~mask));
    q += 16;
  }
#endif
  while (q != end && is_bare(*q)) ++q;
  return static_cast<std::size_t>(q - p);
}

constexpr std::string_view kExpectedValue = "string, number, boolean, date-time, array, inline table";
constexpr std::string_view kExpectedKey = "letter, digit, `-`, `_`, `\"`, `'`";
constexpr std::string_view kExpectedEscape = "`b`, `f`, `n`, `r`, `t`, `u`, `U`, `\\`, `\"`";
constexpr std::string_view kExpectedLineEnd = "newline, `#`";

}  // namespace

class Parser {
 public:
  explicit Parser(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), part_buffers_(kMaxNesting + 1) {}

  // Fills root and root_span; false with failure_offset() and failure_message() set otherwise.
  bool run(Table& root, Span& root_span);
  std::size_t failure_offset() const { return failure_offset_; }
  std::string& failure_message() { return failure_message_; }

 private:
  struct Abort {};
  struct KeyPart {
    std::string text;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint64_t hash = 0;
  };
  // The keys that lead to the table being filled, for naming it in a message; a chain that runs
  // through an array names no table.
  struct Scope {
    const Scope* outer;
    const KeyPart* parts;
    std::size_t count;
    bool nameless;
  };

  [[noreturn]] void fail(const char* at, std::string_view construct, std::string_view expected,
                         std::string_view cause);
  std::uint32_t offset(const char* at) const { return static_cast<std::uint32_t>(at - begin_); }
  const char* at_offset(std::uint32_t value) const { return begin_ + value; }

  void document(Table& root);
  void skip_blank() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
  }
  void skip_blank_lines_and_comments();
  void comment();
  void line_end();

  bool plain_integer_line();
  void header(Table& root);
  void keyval(Table& table, const Scope& scope, std::size_t depth);
  void keys(std::vector<KeyPart>& parts);
  void simple_key(KeyPart& part);

  Value value(std::size_t depth, const Scope& scope);
  Value array(std::size_t depth, const Scope& scope);
  Value inline_table(std::size_t depth, const Scope& scope);
  Value number_or_datetime();
  Value radix_integer(const char* start, int radix);
  Value float_number(const char* start);
  Value keyword(std::string_view word, Value result);
  Value datetime(const char* start);
  Value local_time(const char* start);
  void time_fields(Time& time);
  unsigned two_digits(std::string_view construct);
  void check_number_end(std::string_view construct);

  std::string basic_string();
  std::string multiline_basic_string();
  std::string literal_string();
  std::string multiline_literal_string();
  void escape(std::string& out);
  void utf8_or_fail(std::string_view construct);

  Entry* find(Table& table, const KeyPart& part) {
    if (pending_count_ != 0) flush_pending();
    return const_cast<Entry*>(table.find_hashed(part.text, part.hash));
  }
  void append_pending(Table& table, Entry&& entry, std::uint64_t hash);
  void append_ordered(Table& table, Entry&& entry);
  void flush_pending();
  Table* new_child(Table& parent, const KeyPart& part, std::string key, std::uint8_t origin);
  void append(Table& table, Entry entry, std::uint64_t hash);
  void presize(Table& table);

  std::string scope_name(const Scope& scope, const std::vector<KeyPart>& parts, std::size_t count,
                         bool& nameless) const;
  std::string duplicate_cause(const std::string& key, const Scope& scope,
                              const std::vector<KeyPart>& parts, std::size_t count) const;
  static std::string dotted_cause(const std::vector<KeyPart>& parts, ValueKind kind);

  const char* begin_;
  const char* p_;
  const char* end_;

  Table* section_ = nullptr;  // the table that key/value lines currently fill
  bool in_root_ = true;
  std::uint32_t root_end_ = 0;
  std::vector<KeyPart> section_parts_;  // the current header's keys
  std::vector<KeyPart> header_parts_;
  std::vector<std::vector<KeyPart>> part_buffers_;  // one per nesting depth, reused line by line
  std::vector<Table*> presized_;

  // Entries appended to a large section but not yet checked against its index: they are checked
  // in batches, the index slots of a batch fetched together, in document order.
  static constexpr std::size_t kBatch = 64;
  Table* pending_table_ = nullptr;
  std::size_t pending_count_ = 0;
  std::array<std::uint64_t, kBatch> pending_hashes_{};

  std::size_t failure_offset_ = 0;
  std::string failure_message_;
};

void Parser::fail(const char* at, std::string_view construct, std::string_view expected,
                  std::string_view cause) {
  // A repeated key among the unchecked entries stands earlier in the text than this failure.
  if (pending_count_ != 0) flush_pending();
  std::string message;
  if (!construct.empty()) {
    message += "invalid ";
    message += construct;
  }
  if (!expected.empty()) {
    if (!message.empty()) message += '\n';
    message += "expected ";
    message += expected;
  }
  if (!cause.empty()) {
    if (!message.empty()) message += '\n';
    message += cause;
  }
  failure_offset_ = static_cast<std::size_t>(at - begin_);
  failure_message_ = std::move(message);
  throw Abort{};
}

bool Parser::run(Table& root, Span& root_span) {
  try {
    if (end_ - begin_ >= static_cast<std::ptrdiff_t>(std::numeric_limits<std::uint32_t>::max())) {
      failure_offset_ = 0;
      failure_message_ = "document is larger than 4 GiB";
      return false;
    }
    document(root);
    if (pending_count_ != 0) flush_pending();
  } catch (const Abort&) {
    return false;
  }
  // Tables sized from a look-ahead give back what the look-ahead overestimated.
  for (Table* table : presized_) {
    std::vector<Entry>& entries = table->entries_;
    if (entries.capacity() > entries.size() + entries.size() / 8 + 64) entries.shrink_to_fit();
  }
  root_span = Span{0, root_end_};
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lines

void Parser::document(Table& root) {
  if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
  section_ = &root;
  in_root_ = true;
  while (true) {
    skip_blank();
    if (p_ == end_) return;
    const char c = *p_;
    if (c == '\n') {
      ++p_;
      continue;
    }
    if (c == '\r' || c == '#') {
      line_end();
      continue;
    }
    if (c == '[') {
      header(root);
    } else if (is_bare(c) && section_->entries_.size() > Table::kIndexThreshold && plain_integer_line()) {
      continue;
    } else {
      const Scope scope{nullptr, section_parts_.data(), in_root_ ? 0 : section_parts_.size(), false};
      keyval(*section_, scope, 0);
    }
    line_end();
  }
}

// The line of a large section in its most common form, `bare_key = 1234` and a line feed, read
// in one go; anything else leaves the cursor where it was for the general path.
bool Parser::plain_integer_line() {
  const char* q = p_;
  const char* key_end = q + bare_key_length(q, end_);
  const char* r = key_end;
  while (r != end_ && (*r == ' ' || *r == '\t')) ++r;
  if (r == end_ || *r != '=') return false;
  ++r;
  while (r != end_ && (*r == ' ' || *r == '\t')) ++r;
  const char* number = r;
  std::uint64_t magnitude = 0;
  // Up to eight digits at a time while eight bytes are left to read.
  while (end_ - r >= 8) {
    std::uint64_t word;
    std::memcpy(&word, r, 8);
    const std::uint64_t values = word - 0x3030303030303030ULL;
    const std::uint64_t non_digits = (values | (values + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
    const unsigned count = non_digits == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(non_digits)) / 8;
    if (count == 0) break;
    magnitude = magnitude * kPowersOfTen[count] + eight_digits(count == 8 ? values : values << (8 * (8 - count)));
    r += count;
    if (count < 8 || r - number > 18) break;
  }
  while (r != end_ && is_digit(*r) && r - number <= 18) {
    magnitude = magnitude * 10 + static_cast<unsigned>(*r - '0');
    ++r;
  }
  const std::ptrdiff_t digits = r - number;
  if (digits == 0 || digits > 18 || (*number == '0' && digits > 1)) return false;
  const char* number_end = r;
  while (r != end_ && (*r == ' ' || *r == '\t')) ++r;
  if (r != end_) {
    if (*r != '\n') return false;
    ++r;
  }
  Value value;
  value.kind_ = ValueKind::Integer;
  value.payload_.integer = static_cast<std::int64_t>(magnitude);
  value.start_ = offset(number);
  value.end_ = offset(number_end);
  value.has_span_ = true;
  const std::string_view key(q, static_cast<std::size_t>(key_end - q));
  Table& table = *section_;
  if (table.ordered_ && key_less(table.entries_.back().key, key)) {
    if (!table.presized_ && table.entries_.size() >= kPresizeThreshold &&
        table.entries_.size() == table.entries_.capacity()) {
      presize(table);
    }
#if defined(__cpp_aggregate_paren_init)
    table.entries_.emplace_back(std::string(key), Span{offset(q), offset(key_end)}, std::move(value));
#else
    table.entries_.push_back(Entry{std::string(key), Span{offset(q), offset(key_end)}, std::move(value)});
#endif
  } else if (table.index_ != nullptr) {
    // hashed from the text, not from the fresh copy, which the store buffer may still hold
    const std::uint64_t hash = hash_text(key);
    append_pending(table, Entry{std::string(key), Span{offset(q), offset(key_end)}, std::move(value)}, hash);
  } else {
    return false;  // a repeated key, or the first one out of order: the general path sorts it out
  }
  if (in_root_) {
    root_end_ = offset(number_end);
  } else {
    section_->end_ = offset(number_end);
  }
  p_ = r;
  return true;
}

void Parser::comment() {
  ++p_;  // '#'
  while (p_ != end_) {
    const char c = *p_;
    if (c == '\n') return;
    if (c == '\r') {
      if (end_ - p_ >= 2 && p_[1] == '\n') return;
      fail(p_, "", "newline", "");
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      const unicode::Utf8Sequence sequence = unicode::utf8_sequence_at(p_, end_);
      if (!sequence.valid) fail(p_, "", "newline", "");
      p_ += sequence.length;
      continue;
    }
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) fail(p_, "", "newline", "");
    ++p_;
  }
}

void Parser::line_end() {
  skip_blank();
  if (p_ != end_ && *p_ == '#') comment();
  if (p_ == end_) return;
  if (*p_ == '\n') {
    ++p_;
    return;
  }
  if (*p_ == '\r') {
    if (end_ - p_ >= 2 && p_[1] == '\n') {
      p_ += 2;
      return;
    }
    fail(p_, "", "newline", "");
  }
  fail(p_, "", kExpectedLineEnd, "");
}

void Parser::skip_blank_lines_and_comments() {
  while (p_ != end_) {
    const char c = *p_;
    if (c == ' ' || c == '\t' || c == '\n') {
      ++p_;
    } else if (c == '\r') {
      if (end_ - p_ < 2 || p_[1] != '\n') fail(p_, "", "newline", "");
      p_ += 2;
    } else if (c == '#') {
      comment();
    } else {
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Keys and tables

void Parser::simple_key(KeyPart& part) {
  const char* start = p_;
  if (p_ == end_) fail(p_, "key", kExpectedKey, "");
  const char c = *p_;
  if (is_bare(c)) {
    p_ += bare_key_length(p_, end_);
    part.text.assign(start, p_);
  } else if (c == '"') {
    part.text = basic_string();
  } else if (c == '\'') {
    part.text = literal_string();
  } else {
    fail(p_, "key", kExpectedKey, "");
  }
  part.start = offset(start);
  part.end = offset(p_);
  part.hash = hash_text(part.text);
}

void Parser::keys(std::vector<KeyPart>& parts) {
  parts.clear();
  while (true) {
    simple_key(parts.emplace_back());
    skip_blank();
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      skip_blank();
      continue;
    }
    return;
  }
}

Table* Parser::new_child(Table& parent, const KeyPart& part, std::string key, std::uint8_t origin) {
  Value child = Value::table(Table(), std::nullopt, false);
  Table* table = child.payload_.table;
  table->origin_ = origin;
  append(parent, Entry{std::move(key), Span{part.start, part.end}, std::move(child)}, part.hash);
  return table;
}

void Parser::append(Table& table, Entry entry, std::uint64_t hash) {
  if (pending_count_ != 0) flush_pending();
  if (&table == section_ && !table.presized_ && table.entries_.size() >= kPresizeThreshold &&
      table.entries_.size() == table.entries_.capacity()) {
    presize(table);
  }
  table.append(std::move(entry), hash);
}

void Parser::append_pending(Table& table, Entry&& entry, std::uint64_t hash) {
  if (pending_count_ == kBatch) flush_pending();
  if (!table.presized_ && table.entries_.size() >= kPresizeThreshold &&
      table.entries_.size() == table.entries_.capacity()) {
    presize(table);
  }
  const ValueKind kind = entry.value.kind_;
  if (kind == ValueKind::Array || kind == ValueKind::ArrayOfTables || kind == ValueKind::Table ||
      kind == ValueKind::InlineTable) {
    table.has_containers_ = true;
  }
  table.entries_.push_back(std::move(entry));
  pending_table_ = &table;
  pending_hashes_[pending_count_++] = hash;
  // fetched now, probed when the batch is checked
  __builtin_prefetch(&table.index_[table.home_slot(hash)]);
}

// An entry whose key sorts after every key before it: it cannot repeat one.
void Parser::append_ordered(Table& table, Entry&& entry) {
  if (&table == section_ && !table.presized_ && table.entries_.size() >= kPresizeThreshold &&
      table.entries_.size() == table.entries_.capacity()) {
    presize(table);
  }
  const ValueKind kind = entry.value.kind_;
  if (kind == ValueKind::Array || kind == ValueKind::ArrayOfTables || kind == ValueKind::Table ||
      kind == ValueKind::InlineTable) {
    table.has_containers_ = true;
  }
  table.entries_.push_back(std::move(entry));
}

void Parser::flush_pending() {
  Table& table = *pending_table_;
  const std::size_t count = pending_count_;
  pending_count_ = 0;
  pending_table_ = nullptr;
  const std::size_t size = table.entries_.size();
  const std::size_t first = size - count;
  if (2 * size > table.index_mask_ + 1) table.rebuild_index(std::max(size, table.entries_.capacity()), first);
  for (std::size_t i = 0; i < count; ++i) {
    const Entry& entry = table.entries_[first + i];
    if (table.find_hashed(entry.key, pending_hashes_[i]) != nullptr) {
      const Scope scope{nullptr, section_parts_.data(), in_root_ ? 0 : section_parts_.size(), false};
      fail(begin_ + entry.key_span.start, "", "", duplicate_cause(entry.key, scope, {}, 0));
    }
    table.insert_slot(pending_hashes_[i], first + i);
  }
}

// A large section is sized once from a look-ahead: its remaining lines up to the next line that
// starts with "[" hold at most one key each, so their "=" signs bound its growth.
void Parser::presize(Table& table) {
  table.presized_ = true;
  const char* stop = end_;
  for (const char* scan = p_; scan < end_;) {
    const void* hit = std::memchr(scan, '[', static_cast<std::size_t>(end_ - scan));
    if (hit == nullptr) break;
    const char* bracket = static_cast<const char*>(hit);
    if (bracket[-1] == '\n') {
      stop = bracket;
      break;
    }
    scan = bracket + 1;
  }
  const std::size_t equals = count_byte(p_, stop, '=');
  const std::size_t bound = static_cast<std::size_t>(stop - p_) / 4 + 1;
  const std::size_t wanted = table.entries_.size() + std::min(equals, bound) + 16;
  if (wanted <= table.entries_.capacity() * 2) return;  // ordinary growth does as well
  table.entries_.reserve(wanted);
  if (table.index_ != nullptr) table.rebuild_index(wanted, table.entries_.size() - pending_count_);
  presized_.push_back(&table);
}

std::string Parser::scope_name(const Scope& scope, const std::vector<KeyPart>& parts,
                               std::size_t count, bool& nameless) const {
  std::vector<const Scope*> chain;
  nameless = false;
  for (const Scope* s = &scope; s != nullptr; s = s->outer) {
    if (s->nameless) nameless = true;
    chain.push_back(s);
  }
  std::string name;
  const auto add = [&name](const std::string& key) {
    if (!name.empty()) name += '.';
    name += key;
  };
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (std::size_t i = 0; i < (*it)->count; ++i) add((*it)->parts[i].text);
  }
  for (std::size_t i = 0; i < count; ++i) add(parts[i].text);
  return name;
}

std::string Parser::duplicate_cause(const std::string& key, const Scope& scope,
                                    const std::vector<KeyPart>& parts, std::size_t count) const {
  bool nameless = false;
  const std::string name = scope_name(scope, parts, count, nameless);
  std::string cause = "duplicate key `" + key + "`";
  if (nameless) return cause;
  if (name.empty()) return cause + " in document root";
  return cause + " in table `" + name + "`";
}

std::string Parser::dotted_cause(const std::vector<KeyPart>& parts, ValueKind kind) {
  std::string cause = "dotted key `";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) cause += '.';
    cause += parts[i].text;
  }
  cause += "` attempted to extend non-table type (";
  cause += kind_name(kind);
  cause += ")";
  return cause;
}

void Parser::header(Table& root) {
  const char* open = p_;
  ++p_;
  const bool array_of_tables = p_ != end_ && *p_ == '[';
  if (array_of_tables) ++p_;
  skip_blank();
  keys(header_parts_);
  if (p_ == end_ || *p_ != ']') fail(p_, "table header", array_of_tables ? "`.`, `]]`" : "`.`, `]`", "");
  ++p_;
  if (array_of_tables) {
    if (p_ == end_ || *p_ != ']') fail(p_, "table header", "`]]`", "");
    ++p_;
  }
  const std::uint32_t start = offset(open);
  const std::uint32_t close = offset(p_);

  const Scope root_scope{nullptr, nullptr, 0, false};
  Table* table = &root;
  const std::size_t last = header_parts_.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    const KeyPart& part = header_parts_[i];
    Entry* entry = find(*table, part);
    if (entry == nullptr) {
      table = new_child(*table, part, part.text, kImplicit);
      continue;
    }
    Value& existing = entry->value;
    if (existing.kind_ == ValueKind::Table) {
      table = existing.payload_.table;
    } else if (existing.kind_ == ValueKind::ArrayOfTables) {
      table = existing.payload_.array->back().payload_.table;
    } else {
      fail(at_offset(part.start), "", "", dotted_cause(header_parts_, existing.kind_));
    }
  }

  const KeyPart& part = header_parts_[last];
  Entry* entry = find(*table, part);
  Table* defined = nullptr;
  if (!array_of_tables) {
    if (entry == nullptr) {
      defined = new_child(*table, part, part.text, kHeader);
    } else if (entry->value.kind_ == ValueKind::Table && entry->value.payload_.table->origin_ == kImplicit) {
      defined = entry->value.payload_.table;
      defined->origin_ = kHeader;
    } else {
      fail(at_offset(part.start), "", "", duplicate_cause(part.text, root_scope, header_parts_, last));
    }
  } else {
    Value element = Value::table(Table(), std::nullopt, false);
    defined = element.payload_.table;
    defined->origin_ = kHeader;
    if (entry == nullptr) {
      std::vector<Value> elements;
      elements.push_back(std::move(element));
      append(*table, Entry{part.text, Span{part.start, part.end}, Value::array(std::move(elements), std::nullopt, true)},
             part.hash);
    } else if (entry->value.kind_ == ValueKind::ArrayOfTables) {
      entry->value.payload_.array->push_back(std::move(element));
    } else {
      fail(at_offset(part.start), "", "", duplicate_cause(part.text, root_scope, header_parts_, last));
    }
  }
  defined->has_span_ = true;
  defined->start_ = start;
  defined->end_ = close;
  section_ = defined;
  in_root_ = false;
  section_parts_.swap(header_parts_);
}

void Parser::keyval(Table& table, const Scope& scope, std::size_t depth) {
  std::vector<KeyPart>& parts = part_buffers_[depth];
  keys(parts);
  if (p_ == end_ || *p_ != '=') fail(p_, "key", "`.`, `=`", "");
  ++p_;
  skip_blank();
  const Scope inner{&scope, parts.data(), parts.size(), scope.nameless};
  Value parsed = value(depth, inner);
  const std::uint32_t value_end = offset(p_);

  Table* target = &table;
  const std::size_t last = parts.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    const KeyPart& part = parts[i];
    Entry* entry = find(*target, part);
    if (entry == nullptr) {
      target = new_child(*target, part, part.text, kDotted);
      continue;
    }
    Value& existing = entry->value;
    if (existing.kind_ != ValueKind::Table) {
      fail(at_offset(part.start), "", "", dotted_cause(parts, existing.kind_));
    }
    Table* child = existing.payload_.table;
    if (child->origin_ == kHeader) fail(at_offset(part.start), "", "", "duplicate key `" + part.text + "`");
    child->origin_ = kDotted;
    target = child;
  }
  KeyPart& part = parts[last];
  if (target->ordered_ && (target->entries_.empty() || key_less(target->entries_.back().key, part.text))) {
    append_ordered(*target, Entry{std::move(part.text), Span{part.start, part.end}, std::move(parsed)});
  } else if (last == 0 && depth == 0 && target == section_ && target->index_ != nullptr) {
    // The common line of a large section: checked for repetition in the next batch.
    append_pending(*target, Entry{std::move(part.text), Span{part.start, part.end}, std::move(parsed)}, part.hash);
  } else {
    if (find(*target, part) != nullptr) {
      fail(at_offset(part.start), "", "", duplicate_cause(part.text, scope, parts, last));
    }
    append(*target, Entry{std::move(part.text), Span{part.start, part.end}, std::move(parsed)}, part.hash);
  }
  if (depth == 0) {
    if (in_root_) {
      root_end_ = value_end;
    } else {
      section_->end_ = value_end;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Values

Value Parser::value(std::size_t depth, const Scope& scope) {
  if (p_ == end_) fail(p_, "", kExpectedValue, "");
  const char* start = p_;
  switch (*p_) {
    case '"': {
      std::string text = end_ - p_ >= 3 && p_[1] == '"' && p_[2] == '"' ? multiline_basic_string() : basic_string();
      return Value::string(std::move(text), Span{offset(start), offset(p_)});
    }
    case '\'': {
      std::string text =
          end_ - p_ >= 3 && p_[1] == '\'' && p_[2] == '\'' ? multiline_literal_string() : literal_string();
      return Value::string(std::move(text), Span{offset(start), offset(p_)});
    }
    case 't':
      return keyword("true", Value::boolean(true, Span{offset(start), offset(start) + 4}));
    case 'f':
      return keyword("false", Value::boolean(false, Span{offset(start), offset(start) + 5}));
    case 'i':
      return keyword("inf", Value::floating(std::numeric_limits<double>::infinity(),
                                            Span{offset(start), offset(start) + 3}));
    case 'n':
      return keyword("nan", Value::floating(std::numeric_limits<double>::quiet_NaN(),
                                            Span{offset(start), offset(start) + 3}));
    case '[':
      return array(depth + 1, scope);
    case '{':
      return inline_table(depth + 1, scope);
    default:
      if (is_digit(*p_) || *p_ == '+' || *p_ == '-') return number_or_datetime();
      fail(p_, "", kExpectedValue, "");
  }
}

Value Parser::keyword(std::string_view word, Value result) {
  if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
    fail(p_, "", kExpectedValue, "");
  }
  p_ += word.size();
  return result;
}

Value Parser::array(std::size_t depth, const Scope& scope) {
  const char* start = p_;
  if (depth >= kMaxNesting) fail(p_, "array", "", "recursion limit exceeded");
  ++p_;
  const Scope inner{&scope, nullptr, 0, true};
  std::vector<Value> elements;
  while (true) {
    skip_blank_lines_and_comments();
    if (p_ != end_ && *p_ == ']') break;
    if (p_ == end_) fail(p_, "array", "value, `]`", "");
    elements.push_back(value(depth, inner));
    skip_blank_lines_and_comments();
    if (p_ != end_ && *p_ == ',') {
      ++p_;
      continue;
    }
    if (p_ != end_ && *p_ == ']') break;
    fail(p_, "array", "`,`, `]`", "");
  }
  ++p_;
  return Value::array(std::move(elements), Span{offset(start), offset(p_)});
}

Value Parser::inline_table(std::size_t depth, const Scope& scope) {
  const char* start = p_;
  if (depth >= kMaxNesting) fail(p_, "inline table", "", "recursion limit exceeded");
  ++p_;
  Value result = Value::table(Table(), std::nullopt, true);
  Table& table = *result.payload_.table;
  skip_blank();
  if (p_ != end_ && *p_ == '}') {
    ++p_;
  } else {
    while (true) {
      keyval(table, scope, depth);
      skip_blank();
      if (p_ != end_ && *p_ == ',') {
        ++p_;
        skip_blank();
        if (p_ != end_ && *p_ == '}') fail(p_, "inline table", kExpectedKey, "");
        continue;
      }
      if (p_ != end_ && *p_ == '}') {
        ++p_;
        break;
      }
      fail(p_, "inline table", "`,`, `}`", "");
    }
  }
  table.has_span_ = true;
  table.start_ = offset(start);
  table.end_ = offset(p_);
  return result;
}

void Parser::check_number_end(std::string_view construct) {
  if (p_ != end_ && (class_of(*p_) & kNumberTail) != 0) fail(p_, construct, "", "");
}

Value Parser::number_or_datetime() {
  const char* start = p_;
  if (is_digit(*p_)) {
    const std::ptrdiff_t left = end_ - p_;
    if (left >= 5 && is_digit(p_[1]) && is_digit(p_[2]) && is_digit(p_[3]) && p_[4] == '-') return datetime(start);
    if (left >= 3 && is_digit(p_[1]) && p_[2] == ':') return local_time(start);
  }
  bool negative = false;
  if (*p_ == '+' || *p_ == '-') {
    negative = *p_ == '-';
    ++p_;
    if (p_ != end_ && *p_ == 'i') {
      const double inf = std::numeric_limits<double>::infinity();
      return keyword("inf", Value::floating(negative ? -inf : inf, Span{offset(start), offset(p_) + 3}));
    }
    if (p_ != end_ && *p_ == 'n') {
      const double nan = std::numeric_limits<double>::quiet_NaN();
      return keyword("nan", Value::floating(negative ? -nan : nan, Span{offset(start), offset(p_) + 3}));
    }
  }
  if (p_ == end_ || !is_digit(*p_)) fail(p_, "integer", "digit", "");
  if (*p_ == '0' && end_ - p_ >= 2) {
    const char next = p_[1];
    if (next == 'x' || next == 'o' || next == 'b') {
      if (p_ != start) fail(start, next == 'x' ? "hexadecimal integer" : next == 'o' ? "octal integer" : "binary integer",
                            "digit", "");
      return radix_integer(start, next == 'x' ? 16 : next == 'o' ? 8 : 2);
    }
    if (is_digit(next) || next == '_') fail(p_, "integer", "leading digit", "");
  }
  // Decimal digits, accumulated as they are read; the float path starts over from start.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  while (true) {
    const unsigned digit = static_cast<unsigned>(*p_ - '0');
    if (magnitude > (limit - digit) / 10) overflow = true;
    magnitude = magnitude * 10 + digit;
    ++p_;
    if (p_ == end_) break;
    if (*p_ == '_') {
      ++p_;
      if (p_ == end_ || !is_digit(*p_)) fail(p_, "integer", "digit", "");
      continue;
    }
    if (!is_digit(*p_)) break;
  }
  if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return float_number(start);
  check_number_end("integer");
  if (overflow) fail(start, "integer", "", "value is out of range");
  Value result;
  result.kind_ = ValueKind::Integer;
  result.payload_.integer =
      negative ? (magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                        : -static_cast<std::int64_t>(magnitude))
               : static_cast<std::int64_t>(magnitude);
  result.start_ = offset(start);
  result.end_ = offset(p_);
  result.has_span_ = true;
  return result;
}

Value Parser::radix_integer(const char* start, int radix) {
  const std::string_view construct = radix == 16 ? "hexadecimal integer" : radix == 8 ? "octal integer" : "binary integer";
  const std::string_view expected = radix == 16 ? "hexadecimal digit" : radix == 8 ? "octal digit" : "binary digit";
  p_ += 2;
  const auto accepts = [radix](char c) {
    if (radix == 16) return is_hex(c);
    if (radix == 8) return c >= '0' && c <= '7';
    return c == '0' || c == '1';
  };
  if (p_ == end_ || !accepts(*p_)) fail(p_, construct, expected, "");
  const std::uint64_t limit = (std::uint64_t{1} << 63) - 1;
  const auto base = static_cast<std::uint64_t>(radix);
  std::uint64_t magnitude = 0;
  bool overflow = false;
  while (true) {
    const auto digit = static_cast<std::uint64_t>(digit_value(*p_));
    if (magnitude > (limit - digit) / base) overflow = true;
    magnitude = magnitude * base + digit;
    ++p_;
    if (p_ == end_) break;
    if (*p_ == '_') {
      ++p_;
      if (p_ == end_ || !accepts(*p_)) fail(p_, construct, expected, "");
      continue;
    }
    if (!accepts(*p_)) break;
  }
  check_number_end(construct);
  if (overflow) fail(start, construct, "", "value is out of range");
  return Value::integer(static_cast<std::int64_t>(magnitude), Span{offset(start), offset(p_)});
}

Value Parser::float_number(const char* start) {
  constexpr std::string_view construct = "floating-point number";
  if (*p_ == '.') {
    ++p_;
    if (p_ == end_ || !is_digit(*p_)) fail(p_, construct, "digit", "");
    while (true) {
      ++p_;
      if (p_ == end_) break;
      if (*p_ == '_') {
        ++p_;
        if (p_ == end_ || !is_digit(*p_)) fail(p_, construct, "digit", "");
        continue;
      }
      if (!is_digit(*p_)) break;
    }
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !is_digit(*p_)) fail(p_, construct, "digit", "");
    while (true) {
      ++p_;
      if (p_ == end_) break;
      if (*p_ == '_') {
        ++p_;
        if (p_ == end_ || !is_digit(*p_)) fail(p_, construct, "digit", "");
        continue;
      }
      if (!is_digit(*p_)) break;
    }
  }
  check_number_end(construct);
  std::string digits;
  digits.reserve(static_cast<std::size_t>(p_ - start));
  for (const char* q = start; q != p_; ++q) {
    if (*q != '_' && !(q == start && *q == '+')) digits += *q;
  }
  double number = 0;
  const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (status == std::errc::result_out_of_range) {
    // Too small to represent is zero or a subnormal; too large is refused.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    number = c_locale != static_cast<locale_t>(nullptr) ? strtod_l(digits.c_str(), nullptr, c_locale) : HUGE_VAL;
    if (std::isinf(number)) fail(start, construct, "", "value is out of range");
  } else if (status != std::errc() || end != digits.data() + digits.size()) {
    fail(start, construct, "", "");
  }
  return Value::floating(number, Span{offset(start), offset(p_)});
}

unsigned Parser::two_digits(std::string_view construct) {
  if (end_ - p_ < 1 || !is_digit(p_[0])) fail(p_, construct, "digit", "");
  if (end_ - p_ < 2 || !is_digit(p_[1])) fail(p_ + 1, construct, "digit", "");
  const auto value = static_cast<unsigned>((p_[0] - '0') * 10 + (p_[1] - '0'));
  p_ += 2;
  return value;
}

void Parser::time_fields(Time& time) {
  const char* field = p_;
  time.hour = static_cast<std::uint8_t>(two_digits("time"));
  if (time.hour > 23) fail(field, "time", "", "value is out of range");
  if (p_ == end_ || *p_ != ':') fail(p_, "time", "`:`", "");
  ++p_;
  field = p_;
  time.minute = static_cast<std::uint8_t>(two_digits("time"));
  if (time.minute > 59) fail(field, "time", "", "value is out of range");
  if (p_ == end_ || *p_ != ':') fail(p_, "time", "`:`", "");
  ++p_;
  field = p_;
  time.second = static_cast<std::uint8_t>(two_digits("time"));
  if (time.second > 60) fail(field, "time", "", "value is out of range");
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_ || !is_digit(*p_)) fail(p_, "time", "digit", "");
    std::uint32_t nanosecond = 0;
    int digits = 0;
    while (p_ != end_ && is_digit(*p_)) {
      if (digits < 9) {
        nanosecond = nanosecond * 10 + static_cast<std::uint32_t>(*p_ - '0');
        ++digits;
      }
      ++p_;
    }
    for (; digits < 9; ++digits) nanosecond *= 10;
    time.nanosecond = nanosecond;
  }
}

Value Parser::datetime(const char* start) {
  constexpr std::string_view construct = "date-time";
  Date date;
  int year = 0;
  for (int i = 0; i < 4; ++i) year = year * 10 + (p_[i] - '0');
  p_ += 5;  // the four digits and '-'
  const char* field = p_;
  const unsigned month = two_digits(construct);
  if (month < 1 || month > 12) fail(field, construct, "", "value is out of range");
  if (p_ == end_ || *p_ != '-') fail(p_, construct, "`-`", "");
  ++p_;
  field = p_;
  const unsigned day = two_digits(construct);
  if (day < 1 || day > calendar::days_in_month(year, month)) {
    fail(field, construct, "", "value is out of range");
  }
  date.year = year;
  date.month = static_cast<std::uint8_t>(month);
  date.day = static_cast<std::uint8_t>(day);
  Datetime result;
  result.date = date;

  bool has_time = false;
  if (p_ != end_ && (*p_ == 'T' || *p_ == 't')) {
    ++p_;
    has_time = true;
  } else if (end_ - p_ >= 4 && *p_ == ' ' && is_digit(p_[1]) && is_digit(p_[2]) && p_[3] == ':') {
    ++p_;
    has_time = true;
  }
  if (has_time) {
    Time time;
    time_fields(time);
    result.time = time;
    if (p_ != end_ && (*p_ == 'Z' || *p_ == 'z')) {
      ++p_;
      result.offset = Offset{true, 0};
    } else if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
      const bool negative = *p_ == '-';
      ++p_;
      field = p_;
      const unsigned hours = two_digits("time offset");
      if (hours > 23) fail(field, "time offset", "", "value is out of range");
      if (p_ == end_ || *p_ != ':') fail(p_, "time offset", "`:`", "");
      ++p_;
      field = p_;
      const unsigned minutes = two_digits("time offset");
      if (minutes > 59) fail(field, "time offset", "", "value is out of range");
      const int total = static_cast<int>(hours * 60 + minutes);
      result.offset = Offset{false, static_cast<std::int16_t>(negative ? -total : total)};
    }
  }
  check_number_end(construct);
  return Value::datetime(result, Span{offset(start), offset(p_)});
}

Value Parser::local_time(const char* start) {
  Datetime result;
  Time time;
  time_fields(time);
  result.time = time;
  check_number_end("time");
  return Value::datetime(result, Span{offset(start), offset(p_)});
}

// ---------------------------------------------------------------------------------------------
// Strings

void Parser::utf8_or_fail(std::string_view construct) {
  const unicode::Utf8Sequence sequence = unicode::utf8_sequence_at(p_, end_);
  if (!sequence.valid) fail(p_, construct, "", "");
  p_ += sequence.length;
}

void Parser::escape(std::string& out) {
  ++p_;  // backslash
  if (p_ == end_) fail(p_, "escape sequence", kExpectedEscape, "");
  const char c = *p_;
  switch (c) {
    case 'b': out += '\b'; break;
    case 't': out += '\t'; break;
    case 'n': out += '\n'; break;
    case 'f': out += '\f'; break;
    case 'r': out += '\r'; break;
    case '"': out += '"'; break;
    case '\\': out += '\\'; break;
    case 'u':
    case 'U': {
      const int digits = c == 'u' ? 4 : 8;
      const std::string_view hex_construct = c == 'u' ? "unicode 4-digit hex code" : "unicode 8-digit hex code";
      ++p_;
      const char* code_start = p_;
      std::uint32_t code = 0;
      for (int i = 0; i < digits; ++i) {
        if (p_ == end_ || !is_hex(*p_)) fail(p_, hex_construct, "hexadecimal digit", "");
        code = code * 16 + static_cast<std::uint32_t>(digit_value(*p_));
        ++p_;
      }
      if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        fail(code_start, hex_construct, "", "value is out of range");
      }
      unicode::append_utf8(out, static_cast<char32_t>(code));
      return;
    }
    default:
      fail(p_, "escape sequence", kExpectedEscape, "");
  }
  ++p_;
}

std::string Parser::basic_string() {
  constexpr std::string_view construct = "basic string";
  ++p_;  // '"'
  std::string out;
  const char* run = p_;
  while (true) {
    if (p_ == end_) fail(p_, construct, "`\"`", "");
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      out.append(run, p_);
      ++p_;
      return out;
    }
    if (c == '\\') {
      out.append(run, p_);
      escape(out);
      run = p_;
      continue;
    }
    if (c >= 0x80) {
      utf8_or_fail(construct);
      continue;
    }
    if (c == '\n' || c == '\r') fail(p_, construct, "`\"`", "");
    if ((c < 0x20 && c != '\t') || c == 0x7F) fail(p_, construct, "", "");
    ++p_;
  }
}

std::string Parser::multiline_basic_string() {
  constexpr std::string_view construct = "multiline basic string";
  p_ += 3;
  if (p_ != end_ && *p_ == '\n') {
    ++p_;
  } else if (end_ - p_ >= 2 && p_[0] == '\r' && p_[1] == '\n') {
    p_ += 2;
  }
  std::string out;
  const char* run = p_;
  while (true) {
    if (p_ == end_) fail(p_, construct, "`\"\"\"`", "");
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      const char* quotes = p_;
      while (p_ != end_ && *p_ == '"' && p_ - quotes < 5) ++p_;
      const std::ptrdiff_t count = p_ - quotes;
      if (count >= 3) {
        out.append(run, quotes + (count - 3));
        return out;
      }
      continue;
    }
    if (c == '\\') {
      out.append(run, p_);
      const char* after = p_ + 1;
      const char* q = after;
      while (q != end_ && (*q == ' ' || *q == '\t')) ++q;
      if (q != end_ && (*q == '\n' || (*q == '\r' && end_ - q >= 2 && q[1] == '\n'))) {
        // A backslash at the end of a line trims the line feed and all blanks that follow.
        p_ = q;
        while (p_ != end_) {
          if (*p_ == ' ' || *p_ == '\t' || *p_ == '\n') {
            ++p_;
          } else if (*p_ == '\r' && end_ - p_ >= 2 && p_[1] == '\n') {
            p_ += 2;
          } else {
            break;
          }
        }
      } else {
        escape(out);
      }
      run = p_;
      continue;
    }
    if (c >= 0x80) {
      utf8_or_fail(construct);
      continue;
    }
    if (c == '\r') {
      if (end_ - p_ < 2 || p_[1] != '\n') fail(p_, construct, "newline", "");
      p_ += 2;
      continue;
    }
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) fail(p_, construct, "", "");
    ++p_;
  }
}

std::string Parser::literal_string() {
  constexpr std::string_view construct = "literal string";
  ++p_;  // '\''
  const char* run = p_;
  while (true) {
    if (p_ == end_) fail(p_, construct, "`'`", "");
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '\'') {
      std::string out(run, p_);
      ++p_;
      return out;
    }
    if (c >= 0x80) {
      utf8_or_fail(construct);
      continue;
    }
    if (c == '\n' || c == '\r') fail(p_, construct, "`'`", "");
    if ((c < 0x20 && c != '\t') || c == 0x7F) fail(p_, construct, "", "");
    ++p_;
  }
}

std::string Parser::multiline_literal_string() {
  constexpr std::string_view construct = "multiline literal string";
  p_ += 3;
  if (p_ != end_ && *p_ == '\n') {
    ++p_;
  } else if (end_ - p_ >= 2 && p_[0] == '\r' && p_[1] == '\n') {
    p_ += 2;
  }
  const char* run = p_;
  while (true) {
    if (p_ == end_) fail(p_, construct, "`'''`", "");
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '\'') {
      const char* quotes = p_;
      while (p_ != end_ && *p_ == '\'' && p_ - quotes < 5) ++p_;
      const std::ptrdiff_t count = p_ - quotes;
      if (count >= 3) return std::string(run, quotes + (count - 3));
      continue;
    }
    if (c >= 0x80) {
      utf8_or_fail(construct);
      continue;
    }
    if (c == '\r') {
      if (end_ - p_ < 2 || p_[1] != '\n') fail(p_, construct, "newline", "");
      p_ += 2;
      continue;
    }
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) fail(p_, construct, "", "");
    ++p_;
  }
}

// ---------------------------------------------------------------------------------------------

Result<Document, Error> parse(std::string text) {
  Document document;
  Parser parser(text);
  if (!parser.run(document.root, document.root_span)) {
    Error error(std::move(parser.failure_message()));
    const std::size_t at = parser.failure_offset();
    error.set_span(at < text.size() ? Span{at, at + 1} : Span{text.size(), text.size()});
    error.set_document_text(std::move(text));
    return kwm::fail(std::move(error));
  }
  document.text = std::move(text);
  return document;
}

}  // namespace kwm::toml
