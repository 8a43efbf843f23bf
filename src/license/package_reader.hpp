// Reading the license record from a license package: a ZIP archive whose named entry holds
// the record as TOML text.
#pragma once

#include <string_view>

#include "common/file.hpp"
#include "common/result.hpp"
#include "license/model.hpp"
#include "license/package_error.hpp"

namespace kwm::license {

// Takes the file over and closes it before returning, on every path. The entry is found by its
// whole name, byte for byte. Failures: ReadingZipArchive (the archive or the entry cannot be
// opened), ZipArchiveReadIoError (the entry cannot be read, is not UTF-8 or fails its CRC-32),
// DeserializeFromToml (the text is not TOML or not a license record). Memory running out ends
// the reading too: while the archive or the entry is opened as ReadingZipArchive with the ZIP
// "i/o error" whose cause is the out-of-memory I/O error, from then on as ZipArchiveReadIoError
// with the out-of-memory I/O error.
Result<LicenseData, Error> read_license_package(File file, std::string_view entry_name);

}  // namespace kwm::license
