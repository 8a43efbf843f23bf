/*
 * Supplies the viewer's own line of an error report and links it to the cause.
 */
#include "viewer/viewer_error.hpp"

namespace kwm::viewer {

bool ViewerError::message(Sink& sink) const {
  return sink.write(is_io() ? "Input/output error" : "License file parse error");
}

// The pointer refers into cause_, so it must not outlive this error.
const ChainError* ViewerError::source() const {
  return std::visit([](const auto& cause) -> const ChainError* { return &cause; }, cause_);
}

}  // namespace kwm::viewer
