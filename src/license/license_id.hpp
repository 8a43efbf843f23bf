// The value rule of the license identifier: always a lower-case hyphenated UUID.
#pragma once

#include <string>

#include "common/result.hpp"
#include "toml/toml.hpp"

namespace kwm::license {

namespace identifier {

// The one shape the identifier's value may take: a TOML string's text.
struct DesResult {
  std::string text;
};

// The text of a string value; any other kind is the no-match error.
Result<DesResult, toml::Error> read_des_result(const toml::Value& value);

}  // namespace identifier

// A string in one of the UUID text forms gives its normal form; any other string gives a new
// random identifier; any other kind of value is the no-match error (no position set).
Result<std::string, toml::Error> read_license_id(const toml::Value& value);

// The identifier for a record without the key: a new random one.
std::string license_id_for_missing_key();

// A new random version-4 UUID in lower-case hyphenated form. A failing random source ends the
// process (exit status 101).
std::string new_license_id();

}  // namespace kwm::license
