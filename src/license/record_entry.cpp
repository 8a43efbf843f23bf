/*
 * Runs the table reader on the document's root and, when that fails, completes the error with what
 * only the whole document can supply.
 */
#include "license/record_entry.hpp"

#include "license/key_table.hpp"

namespace kwm::license {

Result<LicenseDataSerialized, toml::Error> read_license_record(toml::Document document) {
  Result<LicenseDataSerialized, toml::Error> record = read_license_table(document.root);
  if (record) return record;
  toml::Error error = std::move(record).error();
  // A position already set is the more precise one and is kept.
  if (!error.span()) error.set_span(document.root_span);
  error.set_document_text(std::move(document.text));
  return fail(std::move(error));
}

}  // namespace kwm::license
