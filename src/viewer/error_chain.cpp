/*
 * Writes an error's message and then follows its source links to the end, stopping at the first
 * write that fails; an error without a cause yields its message alone.
 */
#include "viewer/error_chain.hpp"

namespace kwm::viewer {

bool format_error_chain(const kwm::ChainError& error, kwm::Sink& sink) {
  if (!error.message(sink)) return false;
  const kwm::ChainError* cause = error.source();
  if (cause == nullptr) return true;
  if (!sink.write("\nCaused by:\n")) return false;
  while (true) {
    if (!sink.write("  -> ") || !cause->message(sink)) return false;
    cause = cause->source();
    if (cause == nullptr) return true;
    // Written only once another cause is known, which keeps the last line without a newline. The
    // chain must end in null, or the loop would not stop.
    if (!sink.write("\n")) return false;
  }
}

}  // namespace kwm::viewer
