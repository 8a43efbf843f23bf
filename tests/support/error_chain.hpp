// An error's chain as a list of texts, for comparing whole chains in tests.
#pragma once

#include <string>
#include <vector>

#include "common/error.hpp"

namespace kwm::test_support {

// The error's message followed by the message of each cause below it.
inline std::vector<std::string> chain_of(const ChainError& error) {
  std::vector<std::string> chain;
  for (const ChainError* e = &error; e != nullptr; e = e->source()) chain.push_back(message_text(*e));
  return chain;
}

}  // namespace kwm::test_support
