// Writes an error followed by its causes, one "  -> " line per cause.
#pragma once

#include "common/error.hpp"

namespace kwm::viewer {

// Writes the error's message, then "\nCaused by:\n" and its causes from the outermost to the
// innermost, each as "  -> " and its message, separated by "\n"; no newline after the last.
// Returns false at the first failed write, after which nothing more is written.
[[nodiscard]] bool format_error_chain(const kwm::ChainError& error, kwm::Sink& sink);

}  // namespace kwm::viewer
