// The interface shared by every error that can stand in an error chain.
#pragma once

#include <string>
#include <string_view>

namespace kwm {

struct DebugNode;  // common/debug_form.hpp

// Where an error writes its text. write() returns false when the output failed;
// a writer then stops at once and passes the failure on.
class Sink {
 public:
  virtual ~Sink() = default;
  [[nodiscard]] virtual bool write(std::string_view text) = 0;
};

// Collects everything written into a string; never fails.
class StringSink final : public Sink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  bool write(std::string_view text) override {
    out_.append(text);
    return true;
  }

 private:
  std::string& out_;
};

class ChainError {
 public:
  virtual ~ChainError() = default;
  // The error's own text, without its causes.
  [[nodiscard]] virtual bool message(Sink& sink) const = 0;
  // The underlying cause, owned by this error, or nullptr.
  virtual const ChainError* source() const = 0;
  // The error's debug form; unless a type gives its own, the message as a text.
  virtual DebugNode debug_form() const;
};

// The error's own message as a string.
std::string message_text(const ChainError& error);

}  // namespace kwm
