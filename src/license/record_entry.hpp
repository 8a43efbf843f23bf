// Reading the license record from a parsed "license.toml" document.
#pragma once

#include "common/result.hpp"
#include "license/model.hpp"
#include "toml/toml.hpp"

namespace kwm::license {

// Consumes the document and reads the record from its top-level table. A failure carries a
// position (the top-level table's when it had none) and the document text, so that it renders
// as the positioned report.
Result<LicenseDataSerialized, toml::Error> read_license_record(toml::Document document);

}  // namespace kwm::license
