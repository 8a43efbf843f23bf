#include "license/package_reader.hpp"

#include <new>
#include <stdexcept>
#include <utility>

#include "license/record_entry.hpp"
#include "toml/toml.hpp"
#include "zip/zip.hpp"

namespace kwm::license {

namespace {

// Runs one stage of the reading. Memory refused on the way (std::bad_alloc, or std::length_error
// for a size from the data beyond what a container can hold) ends the stage with the error
// refused() gives. That error is made once the handler is left, so whatever the stage had
// built is released by then; it needs only a few small allocations of its own.
template <class Stage, class OutOfMemory>
auto run_stage(Stage&& stage, OutOfMemory&& refused) -> decltype(stage()) {
  try {
    return stage();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return fail(refused());
}

IoError out_of_memory() { return IoError::of_kind(IoErrorKind::OutOfMemory); }
Error archive_out_of_memory() { return Error::reading_zip_archive(zip::Error::io(out_of_memory())); }
Error read_out_of_memory() { return Error::zip_archive_read_io_error(out_of_memory()); }

}  // namespace

Result<LicenseData, Error> read_license_package(File file, std::string_view entry_name) {
  // On failure the archive has closed the file already; so does the unwinding when memory runs
  // out, since the archive or the file's owner goes away with it.
  auto archive = run_stage(
      [&]() -> Result<zip::Archive, Error> {
        auto opened = zip::Archive::open(std::move(file));
        if (!opened) return fail(Error::reading_zip_archive(std::move(opened).error()));
        return std::move(*opened);
      },
      archive_out_of_memory);
  if (!archive) return fail(std::move(archive).error());

  auto text = [&]() -> Result<std::string, Error> {
    auto entry = run_stage(
        [&]() -> Result<zip::EntryReader, Error> {
          auto opened = archive->open_entry(entry_name);
          if (!opened) return fail(Error::reading_zip_archive(std::move(opened).error()));
          return std::move(*opened);
        },
        archive_out_of_memory);
    if (!entry) return fail(std::move(entry).error());
    return run_stage(
        [&]() -> Result<std::string, Error> {
          auto content = zip::read_entry_text(*entry);
          if (!content) return fail(Error::zip_archive_read_io_error(std::move(content).error()));
          return std::move(*content);
        },
        read_out_of_memory);
  }();
  // Everything further works on the text alone.
  archive->close();
  if (!text) return fail(std::move(text).error());

  // The text is in memory but cannot be worked on: the reading of the packed data did not
  // complete, which the read error with its out-of-memory cause says without blaming the text.
  return run_stage(
      [&]() -> Result<LicenseData, Error> {
        auto document = toml::parse(std::move(*text));
        if (!document) return fail(Error::deserialize_from_toml(std::move(document).error()));
        auto record = read_license_record(std::move(*document));
        if (!record) return fail(Error::deserialize_from_toml(std::move(record).error()));
        return license_data_from_serialized(std::move(*record));
      },
      read_out_of_memory);
}

}  // namespace kwm::license
