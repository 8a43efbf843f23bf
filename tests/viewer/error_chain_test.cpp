/*
 * Checks how an error and its chain of causes are written as text to a Sink. TestError builds
 * chains of any depth, and the formatter follows source() from the outermost error inwards until
 * it gets null. The tests pin down the exact layout, the stop at the first refused write, and a
 * chain of a thousand causes.
 */
#include "viewer/error_chain.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "common/io_error.hpp"

namespace kwm::viewer {
namespace {

// An error with a fixed message and an optional owned cause.
class TestError final : public ChainError {
 public:
  explicit TestError(std::string text, std::unique_ptr<ChainError> cause = nullptr)
      : text_(std::move(text)), cause_(std::move(cause)) {}
  bool message(Sink& sink) const override { return sink.write(text_); }
  // Lends a pointer that is valid only while this error lives; null marks the end of the chain.
  const ChainError* source() const override { return cause_.get(); }

 private:
  std::string text_;
  std::unique_ptr<ChainError> cause_;
};

// Moves the error to the heap under its base type, so nested calls build a chain from the inside
// out. Moving is required, because an error that owns its cause cannot be copied.
template <class E>
std::unique_ptr<ChainError> boxed(E error) {
  return std::make_unique<E>(std::move(error));
}

std::string chain_text(const ChainError& error) {
  std::string text;
  StringSink sink(text);
  EXPECT_TRUE(format_error_chain(error, sink));
  return text;
}

TEST(ErrorChain, Forms) {
  struct Case {
    const char* what;
    std::unique_ptr<ChainError> error;
    std::string expected;
  };
  // The heading appears only when there is a cause, and a newline separates causes but does not
  // follow the last one. Messages are not re-indented, even over several lines. An I/O error that
  // carries another takes over its message and continues with that error's cause, so "carried"
  // appears once, not twice.
  Case cases[] = {
      {"no source", boxed(TestError("alone")), "alone"},
      {"one cause", boxed(TestError("top", boxed(TestError("cause")))), "top\nCaused by:\n  -> cause"},
      {"causes outermost first",
       boxed(TestError("top", boxed(TestError("first", boxed(TestError("second", boxed(TestError("third")))))))),
       "top\nCaused by:\n  -> first\n  -> second\n  -> third"},
      {"empty cause message keeps its line", boxed(TestError("top", boxed(TestError("", boxed(TestError("inner")))))),
       "top\nCaused by:\n  -> \n  -> inner"},
      {"empty last cause", boxed(TestError("top", boxed(TestError("")))), "top\nCaused by:\n  -> "},
      {"empty top message", boxed(TestError("", boxed(TestError("cause")))), "\nCaused by:\n  -> cause"},
      {"multi-line message written unchanged",
       boxed(TestError("top", boxed(TestError("line one\n  |\nline three\n")))),
       "top\nCaused by:\n  -> line one\n  |\nline three\n"},
      {"operating-system error", boxed(TestError("Input/output error", boxed(IoError::from_os(ENOENT)))),
       "Input/output error\nCaused by:\n  -> No such file or directory (os error 2)"},
      {"I/O error with a fixed message",
       boxed(TestError("top", boxed(IoError::with_message(IoErrorKind::InvalidData, "bad data")))),
       "top\nCaused by:\n  -> bad data"},
      {"I/O error carrying an error with a cause",
       boxed(TestError("top", boxed(IoError::carrying(IoErrorKind::InvalidData,
                                                      boxed(TestError("carried", boxed(TestError("below")))))))),
       "top\nCaused by:\n  -> carried\n  -> below"},
      {"I/O error carrying an error without a cause",
       boxed(TestError("top", boxed(IoError::carrying(IoErrorKind::Other, boxed(TestError("carried")))))),
       "top\nCaused by:\n  -> carried"},
      {"I/O error at the top", boxed(IoError::from_os(EACCES)), "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) EXPECT_EQ(chain_text(*c.error), c.expected) << c.what;
}

// Accepts a given number of writes, then fails every further one.
class FailingSink final : public Sink {
 public:
  explicit FailingSink(int accepted) : accepted_(accepted) {}
  bool write(std::string_view text) override {
    if (accepted_ == 0) {
      // Counts the attempts made after the allowance is used up, so a formatter that carried on
      // after a failure would show more than one.
      ++refused_;
      return false;
    }
    --accepted_;
    written_.append(text);
    return true;
  }
  const std::string& written() const { return written_; }
  int refused() const { return refused_; }

 private:
  int accepted_;
  int refused_ = 0;
  std::string written_;
};

TEST(ErrorChain, StopsAtFirstFailedWrite) {
  const TestError error("top", boxed(TestError("first", boxed(TestError("second")))));
  const std::string full = chain_text(error);
  // "top", "\nCaused by:\n", "  -> ", "first", "\n", "  -> ", "second"
  constexpr int kWrites = 7;
  // Tries a stop at each possible write. With three accepted, the sink holds "top\nCaused by:\n
  // -> " and the fourth write is refused.
  for (int accepted = 0; accepted < kWrites; ++accepted) {
    FailingSink sink(accepted);
    EXPECT_FALSE(format_error_chain(error, sink)) << accepted;
    EXPECT_EQ(sink.refused(), 1) << accepted;
    // What was accepted must be an exact beginning of the full text; with nothing accepted this
    // holds trivially.
    EXPECT_EQ(full.compare(0, sink.written().size(), sink.written()), 0) << accepted;
  }
  // Exactly this many writes must be enough. Together with the failure at one fewer, that proves
  // the count, so splitting or joining writes in the formatter means changing kWrites.
  FailingSink enough(kWrites);
  EXPECT_TRUE(format_error_chain(error, enough));
  EXPECT_EQ(enough.written(), full);
}

TEST(ErrorChain, LongChainIsWalkedWithoutLimit) {
  std::unique_ptr<ChainError> error = boxed(TestError("cause 0"));
  std::string expected = "  -> cause 0";
  // Each round wraps the chain so far in a new error, so the newest cause is outermost and its
  // line goes in front. "cause 999" is printed first and "cause 0" last, without a newline after
  // it.
  for (int i = 1; i < 1000; ++i) {
    error = boxed(TestError("cause " + std::to_string(i), std::move(error)));
    expected = "  -> cause " + std::to_string(i) + "\n" + expected;
  }
  const TestError top("top", std::move(error));
  EXPECT_EQ(chain_text(top), "top\nCaused by:\n" + expected);
}

}  // namespace
}  // namespace kwm::viewer
