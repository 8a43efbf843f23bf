// Reading one entry of an archive in a test, as a list that a test compares whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/file.hpp"
#include "support/error_chain.hpp"
#include "zip/zip.hpp"

namespace kwm::zip_test {

// The outcome of opening the archive and reading one entry with the given limit: the stage that
// failed ("open", "entry", "read") followed by the error chain, or "ok" and the text. When
// entry_count is given, it receives the number of entries of an archive that opens.
inline std::vector<std::string> read_entry(File file, const std::string& entry_name,
                                           std::uint64_t limit = zip::kMaxEntrySize,
                                           std::size_t* entry_count = nullptr) {
  auto with_stage = [](const char* stage, const auto& error) {
    auto chain = test_support::chain_of(error);
    chain.insert(chain.begin(), stage);
    return chain;
  };
  auto archive = zip::Archive::open(std::move(file));
  if (!archive) return with_stage("open", archive.error());
  if (entry_count != nullptr) *entry_count = archive->entry_count();
  auto entry = archive->open_entry(entry_name);
  if (!entry) return with_stage("entry", entry.error());
  auto text = zip::read_entry_text(*entry, limit);
  if (!text) return with_stage("read", text.error());
  return {"ok", *text};
}

}  // namespace kwm::zip_test
