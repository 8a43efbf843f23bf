// Values and tables of a parsed document.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "common/hash.hpp"
#include "toml/toml.hpp"

namespace kwm::toml {

namespace {

// Saturates instead of wrapping, so a larger offset never comes out below a smaller one:
// 5000000000 becomes 4294967295.
std::uint32_t offset32(std::size_t offset) {
  return offset > std::numeric_limits<std::uint32_t>::max()
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(offset);
}

// Arrays and tables: the values that hold others.
bool is_container(ValueKind kind) {
  return kind == ValueKind::Array || kind == ValueKind::ArrayOfTables ||
         kind == ValueKind::Table || kind == ValueKind::InlineTable;
}

// Pads to two digits, so 7 gives "07". From 100 up the number is written whole, since '0' + value
// / 10 would run past '9': 123 gives "123".
void append_two_digits(std::string& out, unsigned value) {
  if (value >= 100) {
    out += std::to_string(value);
    return;
  }
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value

Value& Value::operator=(Value&& other) noexcept {
  // Without this check a self-move would release the payload and leave a plain false behind.
  if (this != &other) {
    // The old payload has to go first, because the next line overwrites the pointer to it.
    release();
    payload_ = other.payload_;
    start_ = other.start_;
    end_ = other.end_;
    kind_ = other.kind_;
    has_span_ = other.has_span_;
    // Ownership went with the pointer, so other becomes a Boolean that owns nothing. Had it kept
    // its kind, both values would delete the same payload.
    other.kind_ = ValueKind::Boolean;
    other.payload_.integer = 0;
    other.has_span_ = false;
  }
  return *this;
}

// Deletes what kind_ says the payload owns, then leaves a false without a span, so that a second
// call finds nothing to free. Integers, floats and booleans own nothing.
void Value::release() noexcept {
  switch (kind_) {
    case ValueKind::String:
      delete payload_.string;
      break;
    case ValueKind::OffsetDateTime:
    case ValueKind::LocalDateTime:
    case ValueKind::LocalDate:
    case ValueKind::LocalTime:
      delete payload_.datetime;
      break;
    case ValueKind::Array:
    case ValueKind::ArrayOfTables:
    case ValueKind::Table:
    case ValueKind::InlineTable: {
      // Nested containers are moved out onto a work list before their parent is freed, so the
      // depth of the tree (dotted keys can make it thousands deep) never reaches the call stack.
      std::vector<Value> pending;
      // Must be given a container, as whatever is not an array kind is handled as a table. The
      // direct child containers go to pending before the payload is deleted; strings and datetimes
      // stay behind and are freed with it.
      auto detach = [&pending](Value& value) {
        if (value.kind_ == ValueKind::Array || value.kind_ == ValueKind::ArrayOfTables) {
          for (Value& element : *value.payload_.array) {
            if (is_container(element.kind_)) pending.push_back(std::move(element));
          }
          delete value.payload_.array;
        } else {
          // push_entry sets this flag, which spares a table of plain values the scan.
          if (value.payload_.table->has_containers_) {
            for (Entry& entry : value.payload_.table->entries_) {
              if (is_container(entry.value.kind_)) pending.push_back(std::move(entry.value));
            }
          }
          delete value.payload_.table;
        }
        // The payload is gone, so the kind must no longer claim one, or it would be deleted twice.
        value.kind_ = ValueKind::Boolean;
        value.payload_.integer = 0;
      };
      detach(*this);
      while (!pending.empty()) {
        // Taken out of pending before detach runs, since detach may push to pending and so
        // invalidate a reference to its last element.
        Value next = std::move(pending.back());
        pending.pop_back();
        detach(next);
      }
      break;
    }
    default:
      break;
  }
  kind_ = ValueKind::Boolean;
  payload_.integer = 0;
  has_span_ = false;
}

ValueKind Value::kind() const { return kind_; }

// A table keeps its span in the Table object, an array of tables derives it from its elements, and
// the other kinds use the fields of the Value itself.
std::optional<Span> Value::span() const {
  switch (kind_) {
    case ValueKind::Table:
    case ValueKind::InlineTable: {
      const Table& table = *payload_.table;
      if (!table.has_span_) return std::nullopt;
      return Span{table.start_, table.end_};
    }
    case ValueKind::ArrayOfTables: {
      // From the first header of the array to the end of its last table.
      const std::vector<Value>& elements = *payload_.array;
      // A first table at 10 to 40 and a last one at 90 to 120 give 10 to 120. If the array is
      // empty, or either of the two has no span, the array's own stored span is the fallback.
      if (!elements.empty()) {
        const std::optional<Span> first = elements.front().span();
        const std::optional<Span> last = elements.back().span();
        if (first && last) return Span{first->start, std::max(first->start, last->end)};
      }
      break;
    }
    default:
      break;
  }
  if (!has_span_) return std::nullopt;
  return Span{start_, end_};
}

bool Value::is_table() const { return kind_ == ValueKind::Table || kind_ == ValueKind::InlineTable; }
bool Value::is_array() const { return kind_ == ValueKind::Array || kind_ == ValueKind::ArrayOfTables; }
bool Value::is_datetime() const {
  return kind_ == ValueKind::OffsetDateTime || kind_ == ValueKind::LocalDateTime ||
         kind_ == ValueKind::LocalDate || kind_ == ValueKind::LocalTime;
}

// A wrong-kind access is a caller's fault; it yields an empty value rather than undefined behaviour.
const std::string& Value::as_string() const {
  // Static because the caller receives a reference, which has to outlive the call. The other
  // accessors that return references do the same.
  static const std::string empty;
  return kind_ == ValueKind::String ? *payload_.string : empty;
}
std::int64_t Value::as_integer() const { return kind_ == ValueKind::Integer ? payload_.integer : 0; }
double Value::as_float() const { return kind_ == ValueKind::Float ? payload_.floating : 0.0; }
bool Value::as_boolean() const { return kind_ == ValueKind::Boolean && payload_.boolean; }
const Datetime& Value::as_datetime() const {
  static const Datetime empty;
  return is_datetime() ? *payload_.datetime : empty;
}
const std::vector<Value>& Value::as_array() const {
  static const std::vector<Value> empty;
  return is_array() ? *payload_.array : empty;
}
const Table& Value::as_table() const {
  static const Table empty;
  return is_table() ? *payload_.table : empty;
}

namespace {
// Only has tells whether the offsets mean anything: without a span, start and end are left as they
// were. A reversed span becomes an empty one, so 8 to 5 is stored as 8 to 8.
void set_span(std::uint32_t& start, std::uint32_t& end, bool& has, const std::optional<Span>& span) {
  has = span.has_value();
  if (span) {
    start = offset32(span->start);
    end = offset32(std::max(span->start, span->end));
  }
}
}  // namespace

Value Value::string(std::string text, std::optional<Span> span) {
  Value value;
  value.kind_ = ValueKind::String;
  // The value owns this object, and release() picks the delete by kind_, so the kind and the
  // payload member set here must agree.
  value.payload_.string = new std::string(std::move(text));
  set_span(value.start_, value.end_, value.has_span_, span);
  return value;
}

Value Value::integer(std::int64_t number, std::optional<Span> span) {
  Value value;
  value.kind_ = ValueKind::Integer;
  value.payload_.integer = number;
  set_span(value.start_, value.end_, value.has_span_, span);
  return value;
}

Value Value::floating(double number, std::optional<Span> span) {
  Value value;
  value.kind_ = ValueKind::Float;
  value.payload_.floating = number;
  set_span(value.start_, value.end_, value.has_span_, span);
  return value;
}

Value Value::boolean(bool flag, std::optional<Span> span) {
  Value value;
  value.kind_ = ValueKind::Boolean;
  value.payload_.boolean = flag;
  set_span(value.start_, value.end_, value.has_span_, span);
  return value;
}

Value Value::datetime(const Datetime& datetime, std::optional<Span> span) {
  Value value;
  // The parts present choose the kind. An offset counts only next to both a date and a time;
  // without a date the result is LocalTime, even if the time is absent too.
  if (datetime.date && datetime.time) {
    value.kind_ = datetime.offset ? ValueKind::OffsetDateTime : ValueKind::LocalDateTime;
  } else if (datetime.date) {
    value.kind_ = ValueKind::LocalDate;
  } else {
    value.kind_ = ValueKind::LocalTime;
  }
  value.payload_.datetime = new Datetime(datetime);
  set_span(value.start_, value.end_, value.has_span_, span);
  return value;
}

Value Value::array(std::vector<Value> elements, std::optional<Span> span, bool of_tables) {
  Value value;
  // The caller's flag alone decides the kind; the elements are not checked to be tables.
  value.kind_ = of_tables ? ValueKind::ArrayOfTables : ValueKind::Array;
  value.payload_.array = new std::vector<Value>(std::move(elements));
  set_span(value.start_, value.end_, value.has_span_, span);
  return value;
}

Value Value::table(Table table, std::optional<Span> span, bool inline_table) {
  Value value;
  value.kind_ = inline_table ? ValueKind::InlineTable : ValueKind::Table;
  Table* stored = new Table(std::move(table));
  // Stored in the table rather than in the value, because Value::span() reads it there. Passing no
  // span clears one that the table brought along.
  set_span(stored->start_, stored->end_, stored->has_span_, span);
  value.payload_.table = stored;
  return value;
}

// ---------------------------------------------------------------------------------------------
// Table

Table::Table() = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

const std::vector<Entry>& Table::entries() const { return entries_; }

const Entry* Table::find(std::string_view key) const {
  // The hash is worked out only when there is an index to use it; the other lookups ignore it.
  return find_hashed(key, index_ ? hash_text(key) : 0);
}

void Table::push_back(Entry entry) {
  // Read before the entry is moved away. The comparison is strict, so a repeated key also counts
  // as out of order; it is still added, as nothing here rejects duplicates.
  const bool in_order = ordered_ && (entries_.empty() || entries_.back().key < entry.key);
  append(std::move(entry), in_order);
}

// Uses one of three lookups: binary search for a long ordered table, a linear scan when there is
// no index, and otherwise the hash index. With an index, hash must be hash_text(key).
const Entry* Table::find_hashed(std::string_view key, std::uint64_t hash) const {
  if (ordered_ && entries_.size() > kIndexThreshold) {
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), key,
                                        [](const Entry& entry, std::string_view wanted) { return entry.key < wanted; });
    return found != entries_.end() && found->key == key ? &*found : nullptr;
  }
  if (!index_) {
    for (const Entry& entry : entries_) {
      if (entry.key.size() == key.size() && entry.key == key) return &entry;
    }
    return nullptr;
  }
  const std::uint64_t tag = hash >> 32;
  // Linear probing that wraps round at the end of the index. It stops for an absent key because
  // reserve_index keeps at least half of the slots empty.
  for (std::size_t slot = home_slot(hash);; slot = (slot + 1) & index_mask_) {
    const Slot content = index_[slot];
    if (content == 0) return nullptr;
    // Comparing the upper hash halves first avoids most visits to entries_; equal halves can still
    // belong to different keys, so the key itself decides.
    if ((content >> 32) == tag) {
      const Entry& entry = entries_[static_cast<std::size_t>(content & 0xffffffffU) - 1];
      if (entry.key == key) return &entry;
    }
  }
}

void Table::push_entry(Entry&& entry) {
  if (is_container(entry.value.kind_)) has_containers_ = true;
  entries_.push_back(std::move(entry));
}

// Adds the entry first, so the count and the index position below include it. ordered_ never turns
// true again here: after keys a, c, b a later d is still treated as out of order.
void Table::append(Entry&& entry, bool in_order) {
  push_entry(std::move(entry));
  if (ordered_ && in_order) return;
  // From the first key out of order on, the keys are found through a hash index, once there are
  // more than a few; fewer are compared one by one.
  ordered_ = false;
  const std::size_t count = entries_.size();
  if (index_) {
    // Room is made before the insertion. Growing carries over only the slots already filled, so
    // the new entry is inserted separately.
    reserve_index(count);
    insert_slot(hash_text(entries_.back().key), count - 1);
  } else if (count > kIndexThreshold) {
    reserve_index(count);
    // The first index has to take in the earlier entries as well, since they were found by order
    // or by scanning until now.
    for (std::size_t i = 0; i < count; ++i) insert_slot(hash_text(entries_[i].key), i);
  }
}

void Table::insert_slot(std::uint64_t hash, std::size_t index) {
  std::size_t slot = home_slot(hash);
  while (index_[slot] != 0) slot = (slot + 1) & index_mask_;
  // The upper half holds the hash tag and the lower half the position plus one, so that entry 0
  // differs from an empty slot, which is 0.
  index_[slot] = (hash & 0xffffffff00000000ULL) | static_cast<Slot>(index + 1);
}

void Table::reserve_index(std::size_t count) {
  // Keeps the index at most half full: 64 slots serve 32 entries, and the 33rd makes it grow.
  if (index_ && 2 * count <= index_mask_ + 1) return;
  // Sized for the entries' capacity when that is larger, so that it grows as seldom as they do.
  const std::size_t wanted = std::max(count, entries_.capacity());
  std::size_t slots = 32;
  unsigned bits = 5;
  // For 20 wanted entries, 32 slots are fewer than 40, so the result is 64 slots, 6 bits, a mask
  // of 63 and a shift of 58. The mask works only because the size is a power of two.
  while (slots < 2 * wanted) {
    slots *= 2;
    ++bits;
  }
  std::unique_ptr<Slot[]> old = std::move(index_);
  // The old size must be read before index_mask_ is overwritten below. The new array starts
  // zeroed, that is, with every slot empty.
  const std::size_t old_slots = old ? index_mask_ + 1 : 0;
  index_ = std::make_unique<Slot[]>(slots);
  index_mask_ = slots - 1;
  index_shift_ = 64 - bits;
  // A slot keeps the top half of its hash, which is all that placing it needs.
  for (std::size_t i = 0; i < old_slots; ++i) {
    const Slot content = old[i];
    if (content != 0) insert_slot(content & 0xffffffff00000000ULL, static_cast<std::size_t>(content & 0xffffffffU) - 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Datetime text

std::string datetime_text(const Datetime& datetime) {
  std::string out;
  if (datetime.date) {
    const Date& date = *datetime.date;
    // Four digits and the terminator fill the buffer exactly; other years would be cut off there,
    // so they take the unpadded path. Year 979 gives "0979".
    if (date.year >= 0 && date.year <= 9999) {
      char year[5];
      std::snprintf(year, sizeof year, "%04d", static_cast<int>(date.year));
      out += year;
    } else {
      out += std::to_string(date.year);
    }
    out += '-';
    append_two_digits(out, date.month);
    out += '-';
    append_two_digits(out, date.day);
  }
  if (datetime.time) {
    const Time& time = *datetime.time;
    if (datetime.date) out += 'T';
    append_two_digits(out, time.hour);
    out += ':';
    append_two_digits(out, time.minute);
    out += ':';
    append_two_digits(out, time.second);
    if (time.nanosecond != 0) {
      char fraction[16];
      // The leading zeros carry the scale: 5000000 ns becomes "005000000" and, once trimmed,
      // ".005". As the value is not zero, at least one digit survives the trimming.
      std::snprintf(fraction, sizeof fraction, "%09u", static_cast<unsigned>(time.nanosecond));
      std::string digits = fraction;
      while (!digits.empty() && digits.back() == '0') digits.pop_back();
      out += '.';
      out += digits;
    }
  }
  if (datetime.offset) {
    const Offset& offset = *datetime.offset;
    if (offset.z) {
      out += 'Z';
    } else {
      const int minutes = offset.minutes;
      out += minutes < 0 ? '-' : '+';
      // The sign is written first and the division works on the magnitude, so -90 gives "-01:30".
      // A zero offset without z gives "+00:00".
      const unsigned magnitude = static_cast<unsigned>(minutes < 0 ? -minutes : minutes);
      append_two_digits(out, magnitude / 60);
      out += ':';
      append_two_digits(out, magnitude % 60);
    }
  }
  return out;
}

}  // namespace kwm::toml
