// Adding entries to tables, with the check that no key repeats.
//
// A table whose keys have come in ascending order so far has no index: a key that sorts after
// the last one cannot repeat any. From the first key out of order on, a table of more than a few
// entries keeps a hash index (Table, value.cpp).
//
// The key/value lines of a section with an index are not looked up one at a time: each entry is
// appended at once ("deferred"), its index slot prefetched, and the deferred entries are looked
// up in batches, so that the cache misses of a batch overlap. The batches rely on one invariant:
//
//   The deferred entries are the last deferred_count_ entries of the current section, section_;
//   they are in its entries, not in its index, and no other table has any.
//
// It holds because only a key/value line that goes to the current section itself is deferred
// (append_without_lookup), and the deferred entries are checked, in document order, before
//   - any table's index is read or changed (find, append),
//   - the current section changes (header),
//   - a failure is recorded (fail), since a repeated key among them stands earlier in the text,
//   - the document ends (run).
// Appending in order (append_without_lookup's first case) touches no index and needs no check.
#include <algorithm>
#include <cstring>

#include "common/hash.hpp"
#include "toml/parser_internal.hpp"
#include "toml/scan.hpp"
#include "toml/toml.hpp"

namespace kwm::toml {

namespace {

// True when key sorts after every key of a table that has kept its keys ascending.
inline bool sorts_last(const std::vector<Entry>& entries, bool ordered, std::string_view key) {
  return ordered && (entries.empty() || entries.back().key < key);
}

}  // namespace

Entry* Parser::find(Table& table, std::string_view key) {
  check_deferred();
  return const_cast<Entry*>(table.find(key));
}

void Parser::append(Table& table, Entry&& entry) {
  check_deferred();
  presize_if_full(table);
  const bool in_order = sorts_last(table.entries_, table.ordered_, entry.key);
  table.append(std::move(entry), in_order);
}

void Parser::add_pair(Table& table, Entry&& entry, const Scope& scope, const std::vector<KeyPart>& parts,
                      std::size_t count) {
  if (append_without_lookup(table, entry)) return;
  if (find(table, entry.key) != nullptr) {
    fail(begin_ + entry.key_span.start, "", "", duplicate_cause(entry.key, scope, parts, count));
  }
  append(table, std::move(entry));
}

bool Parser::append_without_lookup(Table& table, Entry& entry) {
  if (sorts_last(table.entries_, table.ordered_, entry.key)) {
    presize_if_full(table);
    table.append(std::move(entry), true);
    return true;
  }
  if (&table == section_ && table.index_ != nullptr) {
    // The common line of a large section; the keys of a dotted key or an inline table lead to
    // other tables.
    append_deferred(std::move(entry));
    return true;
  }
  return false;
}

void Parser::append_deferred(Entry&& entry) {
  if (deferred_count_ == kBatch) check_batch();
  Table& table = *section_;
  presize_if_full(table);
  const std::uint64_t hash = hash_text(entry.key);
  table.push_entry(std::move(entry));
  deferred_hashes_[deferred_count_++] = hash;
  __builtin_prefetch(&table.index_[table.home_slot(hash)]);  // fetched now, probed in check_deferred
}

void Parser::check_batch() {
  Table& table = *section_;
  const std::size_t count = deferred_count_;
  deferred_count_ = 0;  // a repeated key fails below, and fail() checks again
  const std::size_t size = table.entries_.size();
  const std::size_t first = size - count;
  table.reserve_index(size);
  for (std::size_t i = 0; i < count; ++i) {
    const Entry& entry = table.entries_[first + i];
    if (table.find_hashed(entry.key, deferred_hashes_[i]) != nullptr) {
      fail(begin_ + entry.key_span.start, "", "", duplicate_cause(entry.key, section_scope(), {}, 0));
    }
    table.insert_slot(deferred_hashes_[i], first + i);
  }
}

// Its remaining lines up to the next line that starts with "[" hold at most one key each, so
// their "=" signs bound its growth, and so does their length (a line takes at least four bytes).
void Parser::presize(Table& table) {
  std::vector<Entry>& entries = table.entries_;
  table.presized_ = true;
  const char* stop = end_;
  for (const char* from = p_; from < end_;) {
    const void* hit = std::memchr(from, '[', static_cast<std::size_t>(end_ - from));
    if (hit == nullptr) break;
    const char* bracket = static_cast<const char*>(hit);
    if (bracket[-1] == '\n') {
      stop = bracket;
      break;
    }
    from = bracket + 1;
  }
  const std::size_t equals = scan::count_byte(p_, stop, '=');
  const std::size_t bound = static_cast<std::size_t>(stop - p_) / 4 + 1;
  const std::size_t wanted = entries.size() + std::min(equals, bound) + 16;
  if (wanted <= entries.capacity() * 2) return;  // ordinary growth does as well
  entries.reserve(wanted);
  presized_.push_back(&table);
}

}  // namespace kwm::toml
