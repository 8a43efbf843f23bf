/*
 * Turns an open license package into license data in stages: the named archive entry is read into
 * a string, the string is parsed as TOML, and the parsed document becomes first the serialized
 * record and then the caller's type. The first failing stage ends the run, its error wrapped as
 * the cause of a license error.
 */
#include "license/package_reader.hpp"

#include <utility>

#include "license/record_entry.hpp"
#include "toml/toml.hpp"
#include "zip/zip.hpp"

namespace kwm::license {

Result<LicenseData, Error> read_license_package(File file, std::string_view entry_name) {
  // On failure the archive has closed the file already.
  auto archive = zip::Archive::open(std::move(file));
  if (!archive) return fail(Error::reading_zip_archive(std::move(archive).error()));

  // Gathers success and failure of the entry's reading in one value, so that the archive is closed
  // before either is acted on.
  auto text = [&]() -> Result<std::string, Error> {
    auto entry = archive->open_entry(entry_name);
    if (!entry) return fail(Error::reading_zip_archive(std::move(entry).error()));
    auto content = zip::read_entry_text(*entry);
    if (!content) return fail(Error::zip_archive_read_io_error(std::move(content).error()));
    return std::move(*content);
  }();
  // Everything further works on the text alone.
  archive->close();
  if (!text) return fail(std::move(text).error());

  auto document = toml::parse(std::move(*text));
  if (!document) return fail(Error::deserialize_from_toml(std::move(document).error()));
  auto record = read_license_record(std::move(*document));
  if (!record) return fail(Error::deserialize_from_toml(std::move(record).error()));
  return license_data_from_serialized(std::move(*record));
}

}  // namespace kwm::license
