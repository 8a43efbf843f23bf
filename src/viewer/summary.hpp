// The printed summary of a license record.
#pragma once

#include <string>

#include "license/model.hpp"

namespace kwm::viewer {

// "" for the earliest date, "UNLIMITED" for the latest, otherwise DD-MM-YYYY; years outside
// 0..9999 carry their sign and at least four digits (01-01-+10000, 31-12--0001).
std::string format_date(const license::LicenseDate& date);

// "UNLIMITED" for the all-ones value, otherwise the decimal number.
std::string format_metric_value(std::uint32_t value);

// Writes the summary to standard output, one write per line, looking each label up just
// before its line.
void print_summary(const license::LicenseData& data);

}  // namespace kwm::viewer
