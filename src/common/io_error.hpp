// The operating system's I/O error value and the texts of error numbers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace kwm {

enum class IoErrorKind {
  Other,
  NotFound,
  PermissionDenied,
  InvalidInput,
  InvalidData,
  UnexpectedEof,
  BrokenPipe,
  Interrupted,
  Unsupported,
  OutOfMemory,
};

// "<C library description> (os error N)".
std::string os_error_text(int error_number);

class IoError final : public ChainError {
 public:
  // An error number from the operating system.
  static IoError from_os(int error_number);
  // A fixed message given by the code that raised it.
  static IoError with_message(IoErrorKind kind, std::string message);
  // An error that carries another one; its message and source are the carried error's.
  static IoError carrying(IoErrorKind kind, std::unique_ptr<ChainError> carried);
  // Only a kind: its message is a short description of the kind.
  static IoError of_kind(IoErrorKind kind);

  IoErrorKind kind() const { return kind_; }
  // The error number, or 0 when the error did not come from the operating system.
  int os_error() const { return os_error_; }
  const ChainError* carried() const { return carried_.get(); }

  bool message(Sink& sink) const override;
  const ChainError* source() const override;
  // Os { code, kind, message } for an error number (the message without " (os error N)"),
  // otherwise Custom { kind, error } with the carried error's form or the message.
  DebugNode debug_form() const override;

 private:
  IoError(IoErrorKind kind, int os_error, std::string text, std::unique_ptr<ChainError> carried);

  IoErrorKind kind_;
  int os_error_;
  std::string text_;
  std::shared_ptr<const ChainError> carried_;
};

IoErrorKind io_error_kind_of_errno(int error_number);

}  // namespace kwm
