#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "license/package_reader.hpp"
#include "support/files.hpp"
#include "support/error_chain.hpp"

namespace {

using kwm::test_support::read_file;
using kwm::test_support::chain_of;

using kwm::File;
using kwm::license::ErrorKind;
using kwm::license::LicenseData;
using kwm::license::read_license_package;

// The archives are shared with the ZIP reader's tests.
std::string fixture_path(const std::string& name) { return std::string(KWM_TESTS_DIR) + "/zip/fixtures/" + name; }

int open_descriptor_count() {
  // Linux lists one entry here for each open descriptor. The count also takes in ".", ".." and the
  // descriptor of this listing itself, the same surplus each time, so just the difference between
  // two calls has a meaning. Gives -1 if the directory cannot be opened.
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (::readdir(dir) != nullptr) ++count;
  ::closedir(dir);
  return count;
}

// Holds data after success, kind and chain after an error; a fixture that cannot be opened leaves
// both optionals empty and says so in chain.
struct Outcome {
  std::optional<LicenseData> data;
  std::optional<ErrorKind> kind;
  std::vector<std::string> chain;
  // True when the call left as many descriptors open as there were before the fixture was opened.
  // Starts false, so the early return for a missing fixture fails this check too.
  bool descriptors_balanced = false;
};

Outcome read_package(const std::string& fixture, const std::string& entry = "license.toml") {
  Outcome outcome;
  // Taken before the fixture is opened, so an equal count later means the call closed the very
  // file it was given.
  const int before = open_descriptor_count();
  {
    auto file = File::open_read_only(fixture_path(fixture));
    if (!file) {
      outcome.chain = {"fixture missing: " + fixture};
      return outcome;
    }
    auto result = read_license_package(std::move(*file), entry);
    // Checked while the result is still alive: nothing of it may hold the file.
    outcome.descriptors_balanced = open_descriptor_count() == before;
    if (result) {
      outcome.data = std::move(*result);
    } else {
      outcome.kind = result.error().kind();
      // Turned into strings now, because the error is gone once this block ends.
      outcome.chain = chain_of(result.error());
    }
  }
  return outcome;
}

// The record of the fixtures, as the printed record holds it.
void expect_fixture_record(const LicenseData& data, const std::string& label) {
  EXPECT_EQ(data.hid, std::optional<std::string>("AB-12-CD")) << label;
  EXPECT_EQ(data.system_uuid, std::optional<std::string>("4C4C4544-0042-3510-8058-B4C04F4E3232")) << label;
  EXPECT_EQ(data.lid, "0f8fad5b-d9cb-469f-a165-70867728950e") << label;
  EXPECT_EQ(data.user_name, "John Smith") << label;
  EXPECT_EQ(data.user_code, "U-1") << label;
  EXPECT_EQ(data.product_name, "Product") << label;
  EXPECT_EQ(data.product_code, "PROD") << label;
  EXPECT_EQ(data.bargain_code, "D-7") << label;
  EXPECT_EQ(data.major_release, 1u) << label;
  EXPECT_EQ(data.minor_release, 5u) << label;
  EXPECT_EQ(data.edition, "PRO") << label;
  EXPECT_EQ(data.license_type, "commercial") << label;
  EXPECT_EQ(data.product_type, "SERVER") << label;
  EXPECT_TRUE(data.support_start.has_value()) << label;
  EXPECT_TRUE(data.support_stop.has_value()) << label;
  EXPECT_TRUE(data.valid_thru == kwm::license::max_date()) << label;
  // Names are expected upper-cased and in byte order, and the comparison covers the number of
  // metrics as well as their values.
  EXPECT_EQ(data.metrics, (std::vector<kwm::license::Metric>{{"CPU", 4}, {"RAM", kwm::license::kUnlimitedMetric}}))
      << label;
}

TEST(PackageReader, ReadsTheRecordFromEveryWellFormedPackage) {
  for (const char* fixture : {"stored.zip", "bzip2.zip", "zip64.zip", "zip64_extra.zip", "listed_twice.zip",
                              "mixed.zip", "comment_signature.zip", "trailing_end_record.zip"}) {
    const Outcome outcome = read_package(fixture);
    ASSERT_TRUE(outcome.data.has_value()) << fixture << ": " << ::testing::PrintToString(outcome.chain);
    expect_fixture_record(*outcome.data, fixture);
    EXPECT_TRUE(outcome.descriptors_balanced) << fixture;
  }
}

TEST(PackageReader, ReadsTheSamplePackage) {
  auto file = File::open_read_only(std::string(KWM_TESTS_DIR) + "/../samples/license.zip");
  ASSERT_TRUE(file);
  auto result = read_license_package(std::move(*file), "license.toml");
  ASSERT_TRUE(result);
  expect_fixture_record(*result, "samples/license.zip");
}

struct FailureCase {
  const char* fixture;
  const char* entry;
  ErrorKind kind;
  std::vector<std::string> chain;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.fixture; }

class PackageReaderFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PackageReaderFailure, GivesTheErrorChainAndClosesTheFile) {
  const FailureCase& c = GetParam();
  const Outcome outcome = read_package(c.fixture, c.entry);
  EXPECT_FALSE(outcome.data.has_value());
  EXPECT_EQ(outcome.kind, std::optional<ErrorKind>(c.kind));
  EXPECT_EQ(outcome.chain, c.chain);
  EXPECT_TRUE(outcome.descriptors_balanced);
}

const std::string kUnpack = "Unable to unpack data from archive";
const std::string kReadIo = "I/O error while reading packed data file";
const std::string kNotFound = "specified file not found in archive";

// The kind tells how far reading got. Faults in the archive's structure or in opening the entry
// give ReadingZipArchive, with the zip error as second message; faults met while the entry's
// content is read give ZipArchiveReadIoError, whose second message is the I/O error itself. The
// row for wrong_crc_latin1.zip expects the UTF-8 fault, not the checksum one. 64 MiB is 67108864
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PackageReaderFailure,
    ::testing::Values(
        FailureCase{"license.toml", "license.toml", ErrorKind::ReadingZipArchive,
                    {kUnpack, "invalid Zip archive: Could not find EOCD"}},
        FailureCase{"empty.bin", "license.toml", ErrorKind::ReadingZipArchive,
                    {kUnpack, "invalid Zip archive: Could not find EOCD"}},
        FailureCase{"multi_disk.zip", "license.toml", ErrorKind::ReadingZipArchive,
                    {kUnpack, "invalid Zip archive: Multi-disk ZIP files are not supported"}},
        FailureCase{"no_entry.zip", "license.toml", ErrorKind::ReadingZipArchive, {kUnpack, kNotFound}},
        FailureCase{"upper_case.zip", "license.toml", ErrorKind::ReadingZipArchive, {kUnpack, kNotFound}},
        FailureCase{"in_folder.zip", "license.toml", ErrorKind::ReadingZipArchive, {kUnpack, kNotFound}},
        FailureCase{"deflate.zip", "license.toml", ErrorKind::ReadingZipArchive,
                    {kUnpack, "unsupported Zip archive: Compression method not supported"}},
        FailureCase{"encrypted.zip", "license.toml", ErrorKind::ReadingZipArchive,
                    {kUnpack, "unsupported Zip archive: Password required to decrypt file"}},
        FailureCase{"aes_extra.zip", "license.toml", ErrorKind::ReadingZipArchive,
                    {kUnpack, "provided password is incorrect"}},
        FailureCase{"bad_local_header.zip", "license.toml", ErrorKind::ReadingZipArchive,
                    {kUnpack, "invalid Zip archive: Invalid local file header"}},
        FailureCase{"local_header_cut.zip", "license.toml", ErrorKind::ReadingZipArchive,
                    {kUnpack, "i/o error", "failed to fill whole buffer"}},
        FailureCase{"bzip2_cut.zip", "license.toml", ErrorKind::ZipArchiveReadIoError,
                    {kReadIo, "decompression not finished but EOF reached"}},
        FailureCase{"bzip2_corrupt.zip", "license.toml", ErrorKind::ZipArchiveReadIoError,
                    {kReadIo, "bzip2: invalid data"}},
        FailureCase{"latin1.zip", "license.toml", ErrorKind::ZipArchiveReadIoError,
                    {kReadIo, "stream did not contain valid UTF-8"}},
        FailureCase{"wrong_crc_latin1.zip", "license.toml", ErrorKind::ZipArchiveReadIoError,
                    {kReadIo, "stream did not contain valid UTF-8"}},
        FailureCase{"wrong_crc.zip", "license.toml", ErrorKind::ZipArchiveReadIoError,
                    {kReadIo, "Invalid checksum"}},
        FailureCase{"stored_cut.zip", "license.toml", ErrorKind::ZipArchiveReadIoError,
                    {kReadIo, "failed to fill whole buffer"}},
        FailureCase{"bzip2_bomb.zip", "license.toml", ErrorKind::ZipArchiveReadIoError,
                    {kReadIo, "entry is larger than the 64 MiB limit"}}),
    [](const ::testing::TestParamInfo<FailureCase>& param_info) {
      // GoogleTest accepts letters, digits and underscores in these names, so license.toml at
      // index 0 becomes 0_license_toml. The index keeps names apart should a fixture be listed
      // twice.
      std::string name = std::to_string(param_info.index) + "_" + param_info.param.fixture;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(PackageReader, TomlFailuresCarryTheReadersReport) {
  struct TomlCase {
    const char* fixture;
    const char* report;  // the TOML reader's whole report, the last link of the chain
  };
  const TomlCase cases[] = {
      {"not_toml.zip",
       "TOML parse error at line 1, column 6\n"
       "  |\n"
       "1 | this is = = not toml\n"
       "  |      ^\n"
       "invalid key\n"
       "expected `.`, `=`\n"},
      {"unknown_key.zip",
       "TOML parse error at line 1, column 1\n"
       "  |\n"
       "1 | colour = \"blue\"\n"
       "  | ^^^^^^\n"
       "unknown field `colour`, expected one of `hid`, `system_uuid`, `lid`, `license_start`, "
       "`support_start`, `support_stop`, `user_name`, `user_code`, `product_name`, `product_code`, "
       "`bargain_code`, `major_release`, `minor_release`, `edition`, `license_type`, `product_type`, "
       "`valid_thru`, `metrics`\n"},
      {"bad_value.zip",
       "TOML parse error at line 12, column 17\n"
       "   |\n"
       "12 | major_release = -1\n"
       "   |                 ^^\n"
       "invalid value: integer `-1`, expected u32\n"},
      {"empty_entry.zip",
       "TOML parse error at line 1, column 1\n"
       "  |\n"
       "1 | \n"
       "  | ^\n"
       "missing field `license_start`\n"},
  };
  for (const TomlCase& c : cases) {
    const Outcome outcome = read_package(c.fixture);
    EXPECT_EQ(outcome.kind, std::optional<ErrorKind>(ErrorKind::DeserializeFromToml)) << c.fixture;
    EXPECT_EQ(outcome.chain, (std::vector<std::string>{"Unable to read Toml as license data", c.report}))
        << c.fixture;
    EXPECT_TRUE(outcome.descriptors_balanced) << c.fixture;
  }
}

TEST(PackageReader, PipeIsRefusedAndClosed) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string bytes = read_file(fixture_path("stored.zip"));
  // The whole archive must fit into the pipe's buffer, since nobody reads yet and a full pipe
  // would block this write.
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  // Counted after the write end is closed but with the read end still open, which is why one fewer
  // is expected once the call has closed it.
  const int before = open_descriptor_count();
  auto result = read_license_package(File(fds[0]), "license.toml");
  EXPECT_EQ(open_descriptor_count(), before - 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::ReadingZipArchive);
  // The bytes are those of a package that reads well from a file, so the failure comes from the
  // pipe: seeking in it gives ESPIPE.
  EXPECT_EQ(chain_of(result.error()), (std::vector<std::string>{kUnpack, "i/o error", kwm::os_error_text(ESPIPE)}));
}

}  // namespace
