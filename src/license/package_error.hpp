// The license library's error: which step of reading a license package failed, with its cause.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/io_error.hpp"
#include "toml/toml.hpp"
#include "zip/zip.hpp"

namespace kwm::license {

// In declaration order.
enum class ErrorKind : std::uint8_t {
  SerializeAsToml,
  DeserializeFromToml,
  WritingZipArchive,
  ReadingZipArchive,
  ZipArchiveNoFiles,
  ZipArchiveReadIoError,
  ZipArchiveWriteIoError,
};

enum class DebugForm : std::uint8_t { SingleLine, MultiLine };

class Error final : public ChainError {
 public:
  // The cause of SerializeAsToml may be any error; nullptr is not allowed.
  static Error serialize_as_toml(std::unique_ptr<const ChainError> source);
  static Error deserialize_from_toml(toml::Error source);
  static Error writing_zip_archive(zip::Error source);
  static Error reading_zip_archive(zip::Error source);
  static Error zip_archive_no_files();
  static Error zip_archive_read_io_error(IoError source);
  static Error zip_archive_write_io_error(IoError source);

  ErrorKind kind() const { return kind_; }

  // "Name { source: <cause> }", or the bare name for ZipArchiveNoFiles; the multi-line form
  // puts the field on its own line, indented by four blanks.
  [[nodiscard]] bool write_debug(Sink& sink, DebugForm form) const;
  std::string debug_string(DebugForm form = DebugForm::SingleLine) const;
  // The variant's fixed text alone.
  bool message(Sink& sink) const override;
  // The owned cause, or nullptr for ZipArchiveNoFiles.
  const ChainError* source() const override { return source_.get(); }
  // As the cause of another error: the single-line debug form, as it stands.
  DebugNode debug_form() const override;
  // "Error :: <variant name>".
  std::string_view description() const;
  // The older name of source().
  const ChainError* cause() const { return source(); }

 private:
  Error(ErrorKind kind, std::unique_ptr<const ChainError> source) : kind_(kind), source_(std::move(source)) {}

  ErrorKind kind_;
  std::unique_ptr<const ChainError> source_;
};

}  // namespace kwm::license
