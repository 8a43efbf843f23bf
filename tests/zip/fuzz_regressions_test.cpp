/*
 * Runs the stored regression inputs through the bzip2 block decoder or the ZIP reader, depending
 * on the file name. An archive goes through opening, entry lookup and reading until a stage fails,
 * and the error must then begin with one of the known phrases. An input that yields its text
 * passes as well.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zip/bzip2_blocks.hpp"
#include "zip/zip.hpp"

namespace {

// Inputs that once broke a reader, or that stress one; each must give a value or an error.
std::vector<std::string> regression_files() {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list, which the test reports as a failure
  // instead of passing with nothing checked.
  if (DIR* dir = ::opendir(KWM_ZIP_REGRESSIONS)) {
    while (const dirent* item = ::readdir(dir)) {
      const std::string name = item->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

bool has_known_form(const std::string& message) {
  for (const char* start : {"i/o error", "invalid Zip archive: ", "unsupported Zip archive: ",
                            "specified file not found in archive", "provided password is incorrect", "bzip2: ",
                            "decompression not finished but EOF reached", "failed to fill whole buffer",
                            "stream did not contain valid UTF-8", "Invalid checksum", "entry is larger than"}) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Details after the phrase are left open.
    if (message.rfind(start, 0) == 0) return true;
  }
  return false;
}

TEST(FuzzRegressions, EveryInputGivesAValueOrAnError) {
  const std::vector<std::string> names = regression_files();
  ASSERT_FALSE(names.empty()) << "no inputs in " << KWM_ZIP_REGRESSIONS;
  for (const std::string& name : names) {
    const std::string path = std::string(KWM_ZIP_REGRESSIONS) + "/" + name;
    // The length check keeps the subtraction from wrapping around. A file called just ".bz2" is
    // treated as an archive.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bz2") == 0) {
      // Either result is accepted here; what counts is that the decoder returns.
      std::ifstream in(path, std::ios::binary);
      const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      (void)kwm::zip::detail::decode_bzip2_blocks(stream, std::uint64_t{64} << 20);
      continue;
    }
    auto file = kwm::File::open_read_only(path);
    ASSERT_TRUE(file) << name;
    auto archive = kwm::zip::Archive::open(std::move(*file));
    if (!archive) {
      EXPECT_TRUE(has_known_form(kwm::message_text(archive.error()))) << name;
      continue;
    }
    // An archive without this entry ends here with the "not found" message, which is among the
    // known phrases.
    auto entry = archive->open_entry("license.toml");
    if (!entry) {
      EXPECT_TRUE(has_known_form(kwm::message_text(entry.error()))) << name;
      continue;
    }
    auto text = kwm::zip::read_entry_text(*entry);
    if (!text) {
      EXPECT_TRUE(has_known_form(kwm::message_text(text.error()))) << name;
    }
  }
}

}  // namespace
