#include "license/model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "metric_entries.hpp"

namespace kwm::license {
namespace {

LicenseDataSerialized sample_record() {
  LicenseDataSerialized record;
  record.hid = "ab-12-cd";
  record.system_uuid = "4c4c4544-0042-5a10";
  record.lid = "a1b2c3d4-e5f6-4789-8abc-def012345678";
  record.license_start = *kwm::date::from_ymd(2024, 1, 5);
  record.support_start = min_date;
  record.support_stop = max_date;
  record.user_name = "John Smith";
  record.user_code = "jsmith";
  record.product_name = "Kwm Server";
  record.product_code = "straße";
  record.bargain_code = "deal-7";
  // Largest and smallest unsigned 32-bit values, so a signed or narrower step in the conversion
  // would show.
  record.major_release = 4294967295u;
  record.minor_release = 0;
  record.edition = "pro";
  record.license_type = "trial";
  record.product_type = "сервер";  // Cyrillic letters keep their case
  record.valid_thru = max_date;
  return record;
}

TEST(LicenseConversion, UpperCasesOnlyItsFieldsAndOnlyAscii) {
  const LicenseData data = license_data_from_serialized(sample_record());
  EXPECT_EQ(data.hid, "AB-12-CD");
  EXPECT_EQ(data.system_uuid, "4C4C4544-0042-5A10");
  // In UTF-8 ß is two bytes above 0x7F, which the ASCII rule leaves alone; a full Unicode
  // upper-casing would give SS.
  EXPECT_EQ(data.product_code, "STRAßE");
  EXPECT_EQ(data.edition, "PRO");
  EXPECT_EQ(data.product_type, "сервер");
  // Kept as they are.
  EXPECT_EQ(data.lid, "a1b2c3d4-e5f6-4789-8abc-def012345678");
  EXPECT_EQ(data.user_name, "John Smith");
  EXPECT_EQ(data.user_code, "jsmith");
  EXPECT_EQ(data.product_name, "Kwm Server");
  EXPECT_EQ(data.bargain_code, "deal-7");
  EXPECT_EQ(data.license_type, "trial");
  EXPECT_EQ(data.major_release, 4294967295u);
  EXPECT_EQ(data.minor_release, 0u);
  EXPECT_EQ(data.license_start, *kwm::date::from_ymd(2024, 1, 5));
  EXPECT_EQ(data.support_start, LicenseDate(min_date));
  EXPECT_EQ(data.support_stop, LicenseDate(max_date));
  EXPECT_EQ(data.valid_thru, max_date());
  EXPECT_TRUE(data.metrics.empty());
  EXPECT_TRUE(list_metrics(data).empty());
}

TEST(LicenseConversion, AbsentStaysAbsentEmptyStaysEmpty) {
  LicenseDataSerialized record = sample_record();
  record.hid.reset();
  // An empty text is a value and must not turn into an absent one, nor the reverse.
  record.system_uuid = "";
  record.support_start.reset();
  record.support_stop.reset();
  const LicenseData data = license_data_from_serialized(std::move(record));
  EXPECT_FALSE(data.hid.has_value());
  ASSERT_TRUE(data.system_uuid.has_value());
  EXPECT_EQ(*data.system_uuid, "");
  EXPECT_FALSE(data.support_start.has_value());
  EXPECT_FALSE(data.support_stop.has_value());
}

using MetricList = std::vector<std::pair<std::string, std::uint32_t>>;

struct MetricsCase {
  const char* name;
  MetricList map;       // entries of the stored map
  MetricList expected;  // the sorted list
};

void PrintTo(const MetricsCase& c, std::ostream* os) { *os << c.name; }

class MetricsListTest : public testing::TestWithParam<MetricsCase> {};

TEST_P(MetricsListTest, UpperCasedAndSortedByBytes) {
  const MetricsCase& c = GetParam();
  LicenseDataSerialized record = sample_record();
  record.metrics = test::metrics_of(c.map);
  ASSERT_EQ(record.metrics.size(), c.map.size());
  const LicenseData data = license_data_from_serialized(std::move(record));
  const auto listed = list_metrics(data);
  ASSERT_EQ(listed.size(), data.metrics.size());
  MetricList got;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].first.data(), data.metrics[i].name.data());  // a view into the record
    got.emplace_back(std::string(listed[i].first), listed[i].second);
  }
  EXPECT_EQ(got, c.expected);
}

// Order is by unsigned byte after upper-casing: Z is 0x5A and _ is 0x5F, so AZ precedes A_B, while
// 9 (0x39) precedes A (0x41). The letter é starts with 0xC3 in UTF-8 and lands after the ASCII
// names.
INSTANTIATE_TEST_SUITE_P(
    Maps, MetricsListTest,
    testing::Values(
        MetricsCase{"empty", {}, {}},
        MetricsCase{"names", {{"ram", 16}, {"cpu", 4}, {"Cpu_Cores", 8}},
                    {{"CPU", 4}, {"CPU_CORES", 8}, {"RAM", 16}}},
        MetricsCase{"byte order", {{"A_B", 1}, {"AZ", 2}, {"XA", 3}, {"X9", 4}},
                    {{"AZ", 2}, {"A_B", 1}, {"X9", 4}, {"XA", 3}}},
        MetricsCase{"high bytes last", {{"été", 1}, {"zone", 2}}, {{"ZONE", 2}, {"éTé", 1}}},
        MetricsCase{"prefix first", {{"ab", 1}, {"a", 2}, {"", 3}}, {{"", 3}, {"A", 2}, {"AB", 1}}},
        MetricsCase{"unlimited", {{"seats", 4294967295u}}, {{"SEATS", 4294967295u}}},
        MetricsCase{"already in order", {{"cpu", 1}, {"ram", 2}, {"seats", 3}},
                    {{"CPU", 1}, {"RAM", 2}, {"SEATS", 3}}},
        // In byte order as written, out of it once upper-cased ('_' lies between 'Z' and 'a').
        MetricsCase{"order changed by upper-casing", {{"a_b", 1}, {"az", 2}},
                    {{"AZ", 2}, {"A_B", 1}}}));

TEST(MetricsList, NamesEqualAfterUpperCasingBothStay) {
  LicenseDataSerialized record = sample_record();
  record.metrics = test::metrics_of({{"a", 1}, {"A", 2}, {"b", 3}});
  const LicenseData data = license_data_from_serialized(std::move(record));
  ASSERT_EQ(data.metrics.size(), 3u);
  EXPECT_EQ(data.metrics[0].name, "A");
  EXPECT_EQ(data.metrics[1].name, "A");
  EXPECT_EQ(data.metrics[2], (Metric{"B", 3}));
  EXPECT_EQ(data.metrics[0].value + data.metrics[1].value, 3u);
  EXPECT_NE(data.metrics[0].value, data.metrics[1].value);
}

TEST(SeededHash, OneSeedPerProcessAndEqualTextsHashEqual) {
  const SeededHash first;
  const SeededHash second;
  // The seed's value is not pinned, just that both hashers share it; with different seeds they
  // would in general disagree on the hash of one text.
  EXPECT_EQ(first.seed, second.seed);
  EXPECT_EQ(first("cpu"), second("cpu"));
  EXPECT_NE(first("cpu"), first("Cpu"));
}

}  // namespace
}  // namespace kwm::license
