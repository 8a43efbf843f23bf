/*
 * Checks the text, kind and source of an IoError made in three ways: from an errno value, from a
 * fixed message and around another error.
 */
#include "common/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace {

// A minimal error for building chains. It does not own the error below it, which must therefore
// outlive it.
class Leaf final : public kwm::ChainError {
 public:
  explicit Leaf(std::string text, const ChainError* below = nullptr) : text_(std::move(text)), below_(below) {}
  bool message(kwm::Sink& sink) const override { return sink.write(text_); }
  const ChainError* source() const override { return below_; }

 private:
  std::string text_;
  const ChainError* below_;
};

TEST(IoError, OsErrorText) {
  EXPECT_EQ(kwm::os_error_text(ENOENT), "No such file or directory (os error 2)");
  const auto error = kwm::IoError::from_os(EACCES);
  EXPECT_EQ(kwm::message_text(error), "Permission denied (os error 13)");
  EXPECT_EQ(error.kind(), kwm::IoErrorKind::PermissionDenied);
  EXPECT_EQ(error.source(), nullptr);
}

TEST(IoError, FixedMessage) {
  const auto error = kwm::IoError::with_message(kwm::IoErrorKind::InvalidData, "Invalid checksum");
  EXPECT_EQ(kwm::message_text(error), "Invalid checksum");
  EXPECT_EQ(error.source(), nullptr);
}

TEST(IoError, CarriedErrorLendsItsMessageAndSource) {
  static const Leaf bottom("bottom");
  const auto error = kwm::IoError::carrying(kwm::IoErrorKind::InvalidData, std::make_unique<Leaf>("carried", &bottom));
  EXPECT_EQ(kwm::message_text(error), "carried");
  // The source is what lies below the carried error, not the carried error itself. Its message
  // already stands for the outer error, so a printed chain would otherwise show "carried" twice.
  EXPECT_EQ(error.source(), &bottom);
}

}  // namespace
