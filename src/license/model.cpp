#include "license/model.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "uuid/random.hpp"

namespace kwm::license {

namespace {

// Final mixing of 64 bits (splitmix64).
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  x ^= x >> 31;
  return x;
}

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
  return mix(now ^ reinterpret_cast<std::uintptr_t>(&marker));
}

std::uint64_t process_seed() {
  static const std::uint64_t seed = draw_process_seed();
  return seed;
}

}  // namespace

SeededHash::SeededHash() : seed(process_seed()) {}

std::size_t SeededHash::operator()(std::string_view text) const noexcept {
  // Eight bytes at a time, each word mixed in with a multiply; the tail is padded with zeros
  // and the length mixed in last.
  std::uint64_t state = seed ^ 0x9E3779B97F4A7C15u;
  std::size_t offset = 0;
  for (; offset + 8 <= text.size(); offset += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + offset, 8);
    state = (state ^ word) * 0xFF51AFD7ED558CCDu;
    state ^= state >> 32;
  }
  if (offset < text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + offset, text.size() - offset);
    state = (state ^ word) * 0xFF51AFD7ED558CCDu;
  }
  return static_cast<std::size_t>(mix(state ^ text.size()));
}

namespace {

void upper_case_in_place(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
}

}  // namespace

std::string ascii_upper_case(std::string_view text) {
  std::string upper(text);
  upper_case_in_place(upper);
  return upper;
}

namespace {

std::optional<std::string> upper_case_optional(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  return ascii_upper_case(*text);
}

// Byte order: std::string compares char_traits<char>, whose lt compares as unsigned char.
constexpr auto name_before = [](const Metric& a, const Metric& b) { return a.name < b.name; };

}  // namespace

LicenseData license_data_from_serialized(LicenseDataSerialized serialized) {
  LicenseData data;
  data.hid = upper_case_optional(std::move(serialized.hid));
  data.system_uuid = upper_case_optional(std::move(serialized.system_uuid));
  data.lid = std::move(serialized.lid);
  data.license_start = serialized.license_start;
  data.support_start = serialized.support_start;
  data.support_stop = serialized.support_stop;
  data.user_name = std::move(serialized.user_name);
  data.user_code = std::move(serialized.user_code);
  data.product_name = std::move(serialized.product_name);
  data.product_code = ascii_upper_case(serialized.product_code);
  data.bargain_code = std::move(serialized.bargain_code);
  data.major_release = serialized.major_release;
  data.minor_release = serialized.minor_release;
  data.edition = ascii_upper_case(serialized.edition);
  data.license_type = std::move(serialized.license_type);
  data.product_type = ascii_upper_case(serialized.product_type);
  data.valid_thru = serialized.valid_thru;

  // Each name leaves the map with its node and is upper-cased where it stands, so the list
  // takes over the map's texts instead of copying them.
  data.metrics.reserve(serialized.metrics.size());
  while (!serialized.metrics.empty()) {
    auto node = serialized.metrics.extract(serialized.metrics.begin());
    upper_case_in_place(node.key());
    data.metrics.push_back(Metric{std::move(node.key()), node.mapped()});
  }
  std::sort(data.metrics.begin(), data.metrics.end(), name_before);
  return data;
}

std::vector<std::pair<std::string_view, std::uint32_t>> list_metrics(const LicenseData& data) {
  std::vector<std::pair<std::string_view, std::uint32_t>> list;
  list.reserve(data.metrics.size());
  for (const Metric& metric : data.metrics) list.emplace_back(metric.name, metric.value);
  return list;
}

}  // namespace kwm::license
