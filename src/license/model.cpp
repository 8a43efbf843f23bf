#include "license/model.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "common/ascii.hpp"
#include "common/hash.hpp"
#include "uuid/random.hpp"

namespace kwm::license {

namespace {

std::uint64_t draw_process_seed() {
  std::array<std::uint8_t, 8> bytes{};
  if (kwm::uuid::os_random_source().fill(bytes).ok()) {
    std::uint64_t seed = 0;
    std::memcpy(&seed, bytes.data(), bytes.size());
    return seed;
  }
  // The seed needs no secrecy: without random bytes the clock and an address will do.
  const auto now = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  static const int marker = 0;
  return mix64(now ^ reinterpret_cast<std::uintptr_t>(&marker));
}

std::uint64_t process_seed() {
  // Initialized once even when several threads arrive together, so every SeededHash built by the
  // constructor gives the same hash for the same text.
  static const std::uint64_t seed = draw_process_seed();
  return seed;
}

}  // namespace

SeededHash::SeededHash() : seed(process_seed()) {}

std::size_t SeededHash::operator()(std::string_view text) const noexcept {
  return static_cast<std::size_t>(hash_text(text, seed));
}

namespace {

// Entry numbers are 32-bit in the index, and the index is twice the entries. The texts a
// record comes from are far too small to reach this.
constexpr std::size_t kMaxMetricEntries = std::size_t{1} << 31;
// Sixteen positions serve eight entries; the ninth needs 18 and grows the index to 32.
constexpr std::size_t kMinIndexSize = 16;

}  // namespace

void MetricsMap::reserve(std::size_t count) {
  count = std::min(count, kMaxMetricEntries);
  // Growing by at least half again keeps many small additions linear in all.
  if (count > entries_.capacity()) entries_.reserve(std::max(count, entries_.capacity() + entries_.capacity() / 2));
  if (count * 2 > slots_.size()) grow_index(count);
}

std::size_t MetricsMap::probe(std::string_view name, std::uint32_t hash) const noexcept {
  // Needs a non-empty index with a free position, which the half-full rule gives: the mask works
  // only for a power of two, and the search for an absent name ends only at a free position.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t position = hash & mask;; position = (position + 1) & mask) {
    const Slot& slot = slots_[position];
    if (slot.entry_plus_one == 0) return position;
    // Names are compared only when all 32 hash bits match; different names with equal hashes are
    // still told apart here.
    if (slot.hash == hash && entries_[slot.entry_plus_one - 1].first == name) return position;
  }
}

void MetricsMap::grow_index(std::size_t entry_count) {
  if (entry_count > kMaxMetricEntries) std::abort();
  const std::size_t size = std::bit_ceil(std::max(entry_count * 2, kMinIndexSize));
  if (size <= slots_.size()) return;
  std::vector<Slot> grown(size);
  const std::size_t mask = size - 1;
  // Every name is already known to be unique: each goes to the first free position.
  for (const Slot& slot : slots_) {
    if (slot.entry_plus_one == 0) continue;
    // The saved hash places the entry without reading its name: hash 21 starts at position 5 of
    // 16, but at 21 of 32.
    std::size_t position = slot.hash & mask;
    while (grown[position].entry_plus_one != 0) position = (position + 1) & mask;
    grown[position] = slot;
  }
  slots_ = std::move(grown);
}

std::uint32_t MetricsMap::hash_of(std::string_view name) const noexcept {
  return static_cast<std::uint32_t>(hash_(name));
}

void MetricsMap::prefetch_slot(std::uint32_t hash) const noexcept {
  if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

void MetricsMap::insert_or_assign_hashed(std::string_view name, std::uint32_t hash,
                                         std::uint32_t value) {
  Slot& slot = slots_[probe(name, hash)];
  if (slot.entry_plus_one != 0) {
    entries_[slot.entry_plus_one - 1].second = value;
    return;
  }
  entries_.emplace_back(std::string(name), value);
  slot = Slot{hash, static_cast<std::uint32_t>(entries_.size())};
}

std::vector<MetricsMap::Entry> MetricsMap::take_entries() && {
  std::vector<Entry> taken = std::move(entries_);
  entries_.clear();
  // The index goes with the entries, since its numbers would point past the end of the emptied
  // vector.
  slots_ = std::vector<Slot>();
  return taken;
}

namespace {

std::string upper_cased(std::string text) {
  ascii::upper_in_place(text);
  return text;
}

std::optional<std::string> upper_cased(std::optional<std::string> text) {
  if (text) ascii::upper_in_place(*text);
  return text;
}

// Byte order: std::string compares char_traits<char>, whose lt compares as unsigned char.
constexpr auto name_before = [](const Metric& a, const Metric& b) { return a.name < b.name; };

}  // namespace

LicenseData license_data_from_serialized(LicenseDataSerialized serialized) {
  LicenseData data;
  data.hid = upper_cased(std::move(serialized.hid));
  data.system_uuid = upper_cased(std::move(serialized.system_uuid));
  data.lid = std::move(serialized.lid);
  data.license_start = serialized.license_start;
  data.support_start = serialized.support_start;
  data.support_stop = serialized.support_stop;
  data.user_name = std::move(serialized.user_name);
  data.user_code = std::move(serialized.user_code);
  data.product_name = std::move(serialized.product_name);
  data.product_code = upper_cased(std::move(serialized.product_code));
  data.bargain_code = std::move(serialized.bargain_code);
  data.major_release = serialized.major_release;
  data.minor_release = serialized.minor_release;
  data.edition = upper_cased(std::move(serialized.edition));
  data.license_type = std::move(serialized.license_type);
  data.product_type = upper_cased(std::move(serialized.product_type));
  data.valid_thru = serialized.valid_thru;

  // The names leave the map by move and are upper-cased where they stand: no text is copied.
  // Records are usually written in name order, so the sort is skipped when nothing is out of
  // place.
  std::vector<MetricsMap::Entry> entries = std::move(serialized.metrics).take_entries();
  data.metrics.reserve(entries.size());
  for (auto& [name, value] : entries) {
    ascii::upper_in_place(name);
    data.metrics.push_back(Metric{std::move(name), value});
  }
  if (!std::is_sorted(data.metrics.begin(), data.metrics.end(), name_before)) {
    std::sort(data.metrics.begin(), data.metrics.end(), name_before);
  }
  return data;
}

std::vector<std::pair<std::string_view, std::uint32_t>> list_metrics(const LicenseData& data) {
  std::vector<std::pair<std::string_view, std::uint32_t>> list;
  list.reserve(data.metrics.size());
  for (const Metric& metric : data.metrics) list.emplace_back(metric.name, metric.value);
  return list;
}

}  // namespace kwm::license
