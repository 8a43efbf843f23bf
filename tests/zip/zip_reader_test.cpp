#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "zip/zip.hpp"
#include "support/files.hpp"
#include "support/error_chain.hpp"
#include "support/print.hpp"
#include "read_entry.hpp"

namespace {

using kwm::test_support::read_file;
using kwm::test_support::chain_of;

using kwm::File;
using kwm::zip::Archive;

std::string fixture_path(const std::string& name) { return std::string(KWM_ZIP_FIXTURES) + "/" + name; }

using kwm::zip_test::read_entry;

std::vector<std::string> read_fixture(const std::string& fixture, const std::string& entry_name = "license.toml",
                                      std::uint64_t limit = kwm::zip::kMaxEntrySize) {
  auto file = File::open_read_only(fixture_path(fixture));
  // This single string equals none of the expected outcomes, so a missing fixture fails its test
  // and shows its name.
  if (!file) return {"fixture missing: " + fixture};
  return read_entry(std::move(*file), entry_name, limit);
}

// Read from disk on first use and kept, as it is the expected text of many cases.
const std::string& record() {
  static const std::string text = read_file(fixture_path("license.toml"));
  return text;
}

struct Case {
  const char* fixture;
  const char* entry;
  std::vector<std::string> outcome;  // empty: the record of license.toml, read successfully
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.fixture << ' ' << kwm::test_support::quoted(c.entry);
}

class ZipReaderCase : public ::testing::TestWithParam<Case> {};

TEST_P(ZipReaderCase, GivesExpectedOutcome) {
  const Case& c = GetParam();
  // Since an empty outcome stands for the record, an entry that really is empty must be written as
  // {"ok", ""}, as for empty_entry.zip.
  const std::vector<std::string> expected = c.outcome.empty() ? std::vector<std::string>{"ok", record()} : c.outcome;
  EXPECT_EQ(read_fixture(c.fixture, c.entry), expected) << c.fixture;
}

// Shared by the cases for a plain text file, an empty file and an archive with a bad central
// header, which all fail with the same message.
const std::string kNoEocd = "invalid Zip archive: Could not find EOCD";

// The groups follow the stages of reading. Names must match exactly, so a different case, a
// leading "./" or a missing folder means not found. The mixed.zip cases show that an encrypted or
// unsupported entry does not keep its neighbours from being read. When both the encoding and the
// checksum are wrong, as in wrong_crc_latin1.zip, the encoding is what gets reported.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ZipReaderCase,
    ::testing::Values(
        // Well-formed archives holding the record.
        Case{"stored.zip", "license.toml", {}}, Case{"bzip2.zip", "license.toml", {}},
        Case{"zip64.zip", "license.toml", {}}, Case{"zip64_extra.zip", "license.toml", {}},
        Case{"listed_twice.zip", "license.toml", {}}, Case{"mixed.zip", "license.toml", {}},
        Case{"comment_signature.zip", "license.toml", {}},
        Case{"comment_end_record.zip", "license.toml", {}}, Case{"trailing_end_record.zip", "license.toml", {}},
        Case{"in_folder.zip", "config/license.toml", {}}, Case{"upper_case.zip", "License.toml", {}},
        Case{"empty_entry.zip", "license.toml", {"ok", ""}},
        Case{"zip64.zip", "readme.txt", {"ok", "zip64\n"}},
        // Not an archive, or one whose directory cannot be read.
        Case{"license.toml", "license.toml", {"open", kNoEocd}},
        Case{"empty.bin", "license.toml", {"open", kNoEocd}},
        Case{"bad_central_header.zip", "license.toml", {"open", kNoEocd}},
        Case{"multi_disk.zip", "license.toml", {"open", "invalid Zip archive: Multi-disk ZIP files are not supported"}},
        Case{"zip64_bad_locator.zip", "license.toml",
             {"open", "invalid Zip archive: Invalid zip64 locator digital signature header"}},
        Case{"zip64_bad_record.zip", "license.toml", {"open", "invalid Zip archive: Could not find EOCD64"}},
        Case{"zip64_low_record_size.zip", "license.toml", {"open", "invalid Zip archive: Low EOCD64 record size"}},
        Case{"zip64_entry_count.zip", "license.toml",
             {"open", "invalid Zip archive: Invalid EOCD64: inconsistent number of files"}},
        // The entry cannot be opened.
        Case{"empty_archive.zip", "license.toml", {"entry", "specified file not found in archive"}},
        Case{"no_entry.zip", "license.toml", {"entry", "specified file not found in archive"}},
        Case{"upper_case.zip", "license.toml", {"entry", "specified file not found in archive"}},
        Case{"in_folder.zip", "license.toml", {"entry", "specified file not found in archive"}},
        Case{"stored.zip", "LICENSE.TOML", {"entry", "specified file not found in archive"}},
        Case{"stored.zip", "./license.toml", {"entry", "specified file not found in archive"}},
        Case{"deflate.zip", "license.toml", {"entry", "unsupported Zip archive: Compression method not supported"}},
        Case{"encrypted.zip", "license.toml", {"entry", "unsupported Zip archive: Password required to decrypt file"}},
        Case{"mixed.zip", "secret.txt", {"entry", "unsupported Zip archive: Password required to decrypt file"}},
        Case{"mixed.zip", "notes.txt", {"entry", "unsupported Zip archive: Compression method not supported"}},
        Case{"aes_extra.zip", "license.toml", {"entry", "provided password is incorrect"}},
        Case{"bad_local_header.zip", "license.toml", {"entry", "invalid Zip archive: Invalid local file header"}},
        Case{"local_header_cut.zip", "license.toml", {"entry", "i/o error", "failed to fill whole buffer"}},
        // The content cannot be read or fails its checks.
        Case{"bzip2_cut.zip", "license.toml", {"read", "decompression not finished but EOF reached"}},
        Case{"bzip2_corrupt.zip", "license.toml", {"read", "bzip2: invalid data"}},
        Case{"bzip2_no_header.zip", "license.toml", {"read", "bzip2: bz2 header missing"}},
        Case{"stored_cut.zip", "license.toml", {"read", "failed to fill whole buffer"}},
        Case{"latin1.zip", "license.toml", {"read", "stream did not contain valid UTF-8"}},
        Case{"wrong_crc_latin1.zip", "license.toml", {"read", "stream did not contain valid UTF-8"}},
        Case{"wrong_crc.zip", "license.toml", {"read", "Invalid checksum"}},
        Case{"bzip2_bomb.zip", "license.toml", {"read", "entry is larger than the 64 MiB limit"}}),
    [](const ::testing::TestParamInfo<Case>& param_info) {
      // The index keeps names unique where a fixture and entry occur twice; the first case becomes
      // 0_stored_zip_license_toml. Inserting a case renumbers the ones after it, which matters to
      // test filters that use full names.
      std::string name = std::to_string(param_info.index) + "_" + param_info.param.fixture + "_" + param_info.param.entry;
      for (char& ch : name) {
        // GoogleTest allows only letters, digits and underscores here. The cast is needed because
        // isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(ZipReader, ReadErrorsHaveTheirKinds) {
  struct KindCase {
    const char* fixture;
    kwm::IoErrorKind kind;
  };
  // Bad encoding, a wrong checksum and an oversized entry all count as invalid data, and only
  // content that ends early is an unexpected end of file. The earlier stages must succeed, because
  // the kind is asked of the read error.
  for (const KindCase& c : {KindCase{"latin1.zip", kwm::IoErrorKind::InvalidData},
                            KindCase{"wrong_crc.zip", kwm::IoErrorKind::InvalidData},
                            KindCase{"bzip2_bomb.zip", kwm::IoErrorKind::InvalidData},
                            KindCase{"stored_cut.zip", kwm::IoErrorKind::UnexpectedEof}}) {
    auto file = File::open_read_only(fixture_path(c.fixture));
    ASSERT_TRUE(file);
    auto archive = Archive::open(std::move(*file));
    ASSERT_TRUE(archive) << c.fixture;
    auto entry = archive->open_entry("license.toml");
    ASSERT_TRUE(entry) << c.fixture;
    auto text = kwm::zip::read_entry_text(*entry);
    ASSERT_FALSE(text) << c.fixture;
    EXPECT_EQ(text.error().kind(), c.kind) << c.fixture;
  }
}

TEST(ZipReader, SizeBoundAppliesFromOneByteOver) {
  // The limit is inclusive: an entry of exactly size bytes is read, and with a limit of size - 1
  // it is refused. The record must not be empty, or the subtraction would wrap to a huge limit.
  const auto size = static_cast<std::uint64_t>(record().size());
  for (const char* fixture : {"stored.zip", "bzip2.zip"}) {
    EXPECT_EQ(read_fixture(fixture, "license.toml", size), (std::vector<std::string>{"ok", record()})) << fixture;
    // A limit that is no whole number of MiB is expected in bytes, unlike the 64 MiB of the
    // default.
    EXPECT_EQ(read_fixture(fixture, "license.toml", size - 1),
              (std::vector<std::string>{"read", "entry is larger than the " + std::to_string(size - 1) + " byte limit"}))
        << fixture;
  }
}

TEST(ZipReader, PipeFailsAtOpenWithTheSystemError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Nothing reads from the pipe yet, so the whole fixture has to fit into its buffer, or the write
  // would block forever.
  const std::string bytes = read_file(fixture_path("stored.zip"));
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  // A pipe cannot seek, which the system reports as ESPIPE. The File takes over the read end, so
  // the test does not close it.
  EXPECT_EQ(read_entry(File(fds[0]), "license.toml"),
            (std::vector<std::string>{"open", "i/o error", kwm::os_error_text(ESPIPE)}));
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "the archive's open must close the pipe";
}

TEST(ZipReader, ClosesTheFileWhenOpenFails) {
  auto file = File::open_read_only(fixture_path("license.toml"));
  ASSERT_TRUE(file);
  // The number is noted before the File is moved away. Asking for its flags later gives -1 once it
  // is closed, provided nothing was opened in between, since the system hands out the lowest free
  // number again.
  const int fd = file->fd();
  auto archive = Archive::open(std::move(*file));
  ASSERT_FALSE(archive);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(ZipReader, ClosingTheArchiveClosesTheFile) {
  auto file = File::open_read_only(fixture_path("stored.zip"));
  ASSERT_TRUE(file);
  const int fd = file->fd();
  {
    // The inner scope ends the archive's life before the last check, while the check inside it
    // shows that the descriptor stays open as long as the archive exists.
    auto archive = Archive::open(std::move(*file));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->entry_count(), 1u);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(ZipReader, IndexHoldsEachNameOnce) {
  auto file = File::open_read_only(fixture_path("listed_twice.zip"));
  ASSERT_TRUE(file);
  auto archive = Archive::open(std::move(*file));
  ASSERT_TRUE(archive);
  // The count is of distinct names, not of directory records. The case table reads the same
  // fixture and expects the record from it.
  EXPECT_EQ(archive->entry_count(), 1u);
}

TEST(ZipError, MessagesAndSources) {
  using kwm::zip::Error;
  // Only this kind wraps another error, so its chain has two messages, while the kinds below give
  // one each.
  const Error io = Error::io(kwm::IoError::with_message(kwm::IoErrorKind::UnexpectedEof, "cut"));
  EXPECT_EQ(chain_of(io), (std::vector<std::string>{"i/o error", "cut"}));
  ASSERT_NE(io.io_error(), nullptr);
  // Compares addresses: both calls must return the very object held inside the error, not an equal
  // copy.
  EXPECT_EQ(io.source(), io.io_error());
  EXPECT_EQ(chain_of(Error::invalid_archive("x")), (std::vector<std::string>{"invalid Zip archive: x"}));
  EXPECT_EQ(chain_of(Error::unsupported_archive("y")), (std::vector<std::string>{"unsupported Zip archive: y"}));
  EXPECT_EQ(chain_of(Error::file_not_found()), (std::vector<std::string>{"specified file not found in archive"}));
  EXPECT_EQ(chain_of(Error::invalid_password()), (std::vector<std::string>{"provided password is incorrect"}));
}

}  // namespace
