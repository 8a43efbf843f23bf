// The viewer's error: the package file could not be opened, or not read.
#pragma once

#include <variant>

#include "common/error.hpp"
#include "common/io_error.hpp"
#include "license/package_error.hpp"

namespace kwm::viewer {

class ViewerError final : public ChainError {
 public:
  // Opening the package file failed.
  static ViewerError io(IoError error) { return ViewerError(std::move(error)); }
  // The license library could not read the package.
  static ViewerError package(license::Error error) { return ViewerError(std::move(error)); }

  bool is_io() const { return std::holds_alternative<IoError>(cause_); }

  bool message(Sink& sink) const override;
  const ChainError* source() const override;

 private:
  explicit ViewerError(std::variant<IoError, license::Error> cause) : cause_(std::move(cause)) {}
  std::variant<IoError, license::Error> cause_;
};

}  // namespace kwm::viewer
