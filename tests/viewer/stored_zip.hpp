// Builds small ZIP archives with stored entries for end-to-end tests of the program.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kwm::testing {

// Each entry is (name, content), stored without compression.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries);

// Writes content to a new file in the test's temporary directory and returns its path.
std::string write_temp_file(const std::string& name, const std::string& content);

}  // namespace kwm::testing
