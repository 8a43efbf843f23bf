/*
 * Turns failures into error values that hold either a ready text or another error. An error number
 * is mapped to a kind and a text when the value is built, so later changes to errno don't affect
 * it. Printing goes through message(), which writes the stored text or hands the sink to the
 * carried error, and message_text() collects that output in a string. The debug form is built
 * separately as a tree, and its shape depends on whether an error number is stored.
 */
#include "common/io_error.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/debug_form.hpp"

namespace kwm {

std::string message_text(const ChainError& error) {
  std::string text;
  StringSink sink(text);
  (void)error.message(sink);
  return text;
}

DebugNode ChainError::debug_form() const { return debug_text(message_text(*this)); }

namespace {

// The C library's description of an error number.
std::string os_error_description(int error_number) {
  // The returned pointer may point into this local array, so the text has to be copied into the
  // std::string before the function returns.
  char buffer[256];
  // GNU strerror_r: returns a pointer to the description, which may or may not be buffer.
  return strerror_r(error_number, buffer, sizeof buffer);
}

}  // namespace

// Error number 2 (ENOENT) gives "No such file or directory (os error 2)" in the C locale.
std::string os_error_text(int error_number) {
  std::string text = os_error_description(error_number);
  text += " (os error ";
  text += std::to_string(error_number);
  text += ')';
  return text;
}

IoErrorKind io_error_kind_of_errno(int error_number) {
  // InvalidData and UnexpectedEof have no error number here; they arise only when a caller names
  // the kind.
  switch (error_number) {
    case ENOENT: return IoErrorKind::NotFound;
    case EACCES:
    case EPERM: return IoErrorKind::PermissionDenied;
    case EINVAL: return IoErrorKind::InvalidInput;
    case EPIPE: return IoErrorKind::BrokenPipe;
    case EINTR: return IoErrorKind::Interrupted;
    case ENOMEM: return IoErrorKind::OutOfMemory;
    case ENOSYS:
    case EOPNOTSUPP: return IoErrorKind::Unsupported;
    default: return IoErrorKind::Other;
  }
}

namespace {

std::string_view kind_description(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound: return "entity not found";
    case IoErrorKind::PermissionDenied: return "permission denied";
    case IoErrorKind::InvalidInput: return "invalid input parameter";
    case IoErrorKind::InvalidData: return "invalid data";
    case IoErrorKind::UnexpectedEof: return "unexpected end of file";
    case IoErrorKind::BrokenPipe: return "broken pipe";
    case IoErrorKind::Interrupted: return "operation interrupted";
    case IoErrorKind::Unsupported: return "unsupported";
    case IoErrorKind::OutOfMemory: return "out of memory";
    case IoErrorKind::Other: break;
  }
  return "other error";
}

std::string_view kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::Other: return "Other";
    case IoErrorKind::NotFound: return "NotFound";
    case IoErrorKind::PermissionDenied: return "PermissionDenied";
    case IoErrorKind::InvalidInput: return "InvalidInput";
    case IoErrorKind::InvalidData: return "InvalidData";
    case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
    case IoErrorKind::BrokenPipe: return "BrokenPipe";
    case IoErrorKind::Interrupted: return "Interrupted";
    case IoErrorKind::Unsupported: return "Unsupported";
    case IoErrorKind::OutOfMemory: return "OutOfMemory";
  }
  return "Other";
}

}  // namespace

// An os_error of 0 means that no error number is stored; debug_form() relies on this.
IoError::IoError(IoErrorKind kind, int os_error, std::string text, std::unique_ptr<ChainError> carried)
    : kind_(kind), os_error_(os_error), text_(std::move(text)), carried_(std::move(carried)) {}

IoError IoError::from_os(int error_number) {
  return IoError(io_error_kind_of_errno(error_number), error_number, os_error_text(error_number), nullptr);
}

IoError IoError::with_message(IoErrorKind kind, std::string message) {
  return IoError(kind, 0, std::move(message), nullptr);
}

// The text stays empty because message() asks the carried error instead; with a null pointer the
// message would be empty.
IoError IoError::carrying(IoErrorKind kind, std::unique_ptr<ChainError> carried) {
  return IoError(kind, 0, std::string(), std::move(carried));
}

IoError IoError::of_kind(IoErrorKind kind) {
  return IoError(kind, 0, std::string(kind_description(kind)), nullptr);
}

bool IoError::message(Sink& sink) const {
  if (carried_) return carried_->message(sink);
  return sink.write(text_);
}

const ChainError* IoError::source() const {
  // Skips the carried error itself: message() has already written its text, so returning it here
  // would make a walk along the chain print it twice.
  return carried_ ? carried_->source() : nullptr;
}

DebugNode IoError::debug_form() const {
  const std::string kind(kind_name(kind_));
  if (os_error_ != 0) {
    DebugNode node = debug_struct("Os");
    add_debug_field(node, "code", debug_atom(std::to_string(os_error_)));
    add_debug_field(node, "kind", debug_atom(kind));
    // The description goes in without the "(os error N)" suffix, as the number has its own field.
    add_debug_field(node, "message", debug_text(os_error_description(os_error_)));
    return node;
  }
  DebugNode node = debug_struct("Custom");
  add_debug_field(node, "kind", debug_atom(kind));
  add_debug_field(node, "error", carried_ ? carried_->debug_form() : debug_text(message_text(*this)));
  return node;
}

}  // namespace kwm
