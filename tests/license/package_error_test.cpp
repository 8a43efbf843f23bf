#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "license/package_error.hpp"
#include "license/record_errors.hpp"
#include "support/error_chain.hpp"

namespace {

using kwm::test_support::chain_of;

using kwm::IoError;
using kwm::IoErrorKind;
using kwm::license::DebugForm;
using kwm::license::Error;
using kwm::license::ErrorKind;

// An error of no known type, standing for a TOML writer's.
class PlainError final : public kwm::ChainError {
 public:
  // The quotes in the text make the debug form show its escaping: there they come out with a
  // backslash, but they stay bare in the message chain.
  bool message(kwm::Sink& sink) const override { return sink.write("cannot write \"x\""); }
  const kwm::ChainError* source() const override { return nullptr; }
};

// Two layers deep, so an Error wrapping it has a chain of three messages, with the zip layer
// adding just "i/o error".
kwm::zip::Error eof_zip_error() {
  return kwm::zip::Error::io(IoError::with_message(IoErrorKind::UnexpectedEof, "failed to fill whole buffer"));
}

struct VariantCase {
  Error error;
  ErrorKind kind;
  std::vector<std::string> chain;
  std::string description;
  std::string debug;
};

std::vector<VariantCase> variant_cases() {
  std::vector<VariantCase> cases;
  cases.push_back({Error::serialize_as_toml(std::make_unique<PlainError>()), ErrorKind::SerializeAsToml,
                   {"Unable to convert license data to Toml", "cannot write \"x\""}, "Error :: SerializeAsToml",
                   R"(SerializeAsToml { source: "cannot write \"x\"" })"});
  // The chain text of this TOML error ends in a line break, which the message in its debug form
  // lacks.
  cases.push_back({Error::deserialize_from_toml(kwm::toml::Error("missing field `user_name`")),
                   ErrorKind::DeserializeFromToml,
                   {"Unable to read Toml as license data", "missing field `user_name`\n"},
                   "Error :: DeserializeFromToml",
                   R"(DeserializeFromToml { source: TomlError { message: "missing field `user_name`", span: None, keys: [] } })"});
  cases.push_back({Error::writing_zip_archive(kwm::zip::Error::unsupported_archive("Compression method not supported")),
                   ErrorKind::WritingZipArchive,
                   {"Unable to pack data as archive", "unsupported Zip archive: Compression method not supported"},
                   "Error :: WritingZipArchive",
                   R"(WritingZipArchive { source: UnsupportedArchive("Compression method not supported") })"});
  cases.push_back({Error::reading_zip_archive(eof_zip_error()), ErrorKind::ReadingZipArchive,
                   {"Unable to unpack data from archive", "i/o error", "failed to fill whole buffer"},
                   "Error :: ReadingZipArchive",
                   R"(ReadingZipArchive { source: Io(Custom { kind: UnexpectedEof, error: "failed to fill whole buffer" }) })"});
  cases.push_back({Error::zip_archive_no_files(), ErrorKind::ZipArchiveNoFiles,
                   {"No signed license found in packed data"}, "Error :: ZipArchiveNoFiles", "ZipArchiveNoFiles"});
  // Made from an error number, so the debug form shows Os with code 2, the value of ENOENT; the
  // errors made with a message show Custom and no code.
  cases.push_back({Error::zip_archive_read_io_error(IoError::from_os(ENOENT)), ErrorKind::ZipArchiveReadIoError,
                   {"I/O error while reading packed data file", kwm::os_error_text(ENOENT)},
                   "Error :: ZipArchiveReadIoError",
                   R"(ZipArchiveReadIoError { source: Os { code: 2, kind: NotFound, message: "No such file or directory" } })"});
  cases.push_back({Error::zip_archive_write_io_error(IoError::with_message(IoErrorKind::Other, "disk full")),
                   ErrorKind::ZipArchiveWriteIoError,
                   {"I/O error while writing packed data file", "disk full"}, "Error :: ZipArchiveWriteIoError",
                   R"(ZipArchiveWriteIoError { source: Custom { kind: Other, error: "disk full" } })"});
  return cases;
}

TEST(PackageError, EachVariantHasItsTexts) {
  const std::vector<VariantCase> cases = variant_cases();
  ASSERT_EQ(cases.size(), 7u);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const VariantCase& c = cases[i];
    // Ties each kind's number to its row: an enumerator inserted before the last one shifts those
    // after it and fails here.
    EXPECT_EQ(static_cast<std::size_t>(c.kind), i) << c.description;
    EXPECT_EQ(c.error.kind(), c.kind) << c.description;
    EXPECT_EQ(chain_of(c.error), c.chain) << c.description;
    EXPECT_EQ(c.error.description(), c.description);
    EXPECT_EQ(c.error.debug_string(), c.debug) << c.description;
    EXPECT_EQ(c.error.cause(), c.error.source()) << c.description;
  }
  // The prefix "Error :: " is 9 characters; ZipArchiveWriteIoError adds 22 to make 31, and
  // SerializeAsToml adds 15 to make 24.
  EXPECT_EQ(cases[6].error.description().size(), 31u);
  EXPECT_EQ(cases[0].error.description().size(), 24u);
}

TEST(PackageError, MultiLineDebugForms) {
  // Each level of nesting indents by four spaces, every field or element ends in a comma, and no
  // line break follows the last brace.
  EXPECT_EQ(Error::reading_zip_archive(eof_zip_error()).debug_string(DebugForm::MultiLine),
            "ReadingZipArchive {\n"
            "    source: Io(\n"
            "        Custom {\n"
            "            kind: UnexpectedEof,\n"
            "            error: \"failed to fill whole buffer\",\n"
            "        },\n"
            "    ),\n"
            "}");
  EXPECT_EQ(Error::reading_zip_archive(kwm::zip::Error::file_not_found()).debug_string(DebugForm::MultiLine),
            "ReadingZipArchive {\n"
            "    source: FileNotFound,\n"
            "}");
  kwm::toml::Error toml_error("invalid type: integer `42`, expected a string");
  // Filled in so that both empty parts change: None becomes Some around 3..5, and the empty keys
  // list gains an element.
  toml_error.set_span({3, 5});
  toml_error.push_key_front("user_name");
  EXPECT_EQ(Error::deserialize_from_toml(std::move(toml_error)).debug_string(DebugForm::MultiLine),
            "DeserializeFromToml {\n"
            "    source: TomlError {\n"
            "        message: \"invalid type: integer `42`, expected a string\",\n"
            "        span: Some(\n"
            "            3..5,\n"
            "        ),\n"
            "        keys: [\n"
            "            \"user_name\",\n"
            "        ],\n"
            "    },\n"
            "}");
  EXPECT_EQ(Error::zip_archive_no_files().debug_string(DebugForm::MultiLine), "ZipArchiveNoFiles");
}

TEST(PackageError, DebugEscapesControlCharacters) {
  const Error error = Error::zip_archive_read_io_error(IoError::with_message(IoErrorKind::Other, "a\nb\t\x01\\"));
  EXPECT_EQ(error.debug_string(), R"(ZipArchiveReadIoError { source: Custom { kind: Other, error: "a\nb\t\u{1}\\" } })");
}

// The texts of every cause's debug form are quoted as the record's value descriptions quote.
TEST(PackageError, DebugTextsQuoteAsValueDescriptions) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"quote and NUL", std::string("say \"a\0b\"", 9)},
      {"combining mark after a letter", "e\xCC\x81t\xC3\xA9"},
      {"character that does not print", "zero\xE2\x80\x8Bwidth"},
      {"byte that is not UTF-8", "latin \xE9"},
  };
  for (const auto& c : cases) {
    const std::string quoted = kwm::license::quote_string(c.text);
    EXPECT_EQ(Error::zip_archive_read_io_error(IoError::with_message(IoErrorKind::Other, c.text)).debug_string(),
              "ZipArchiveReadIoError { source: Custom { kind: Other, error: " + quoted + " } }")
        << c.name;
    EXPECT_EQ(Error::reading_zip_archive(kwm::zip::Error::invalid_archive(c.text)).debug_string(),
              "ReadingZipArchive { source: InvalidArchive(" + quoted + ") }")
        << c.name;
    kwm::toml::Error toml_error(c.text);
    toml_error.push_key_front(c.text);
    EXPECT_EQ(Error::deserialize_from_toml(std::move(toml_error)).debug_string(),
              "DeserializeFromToml { source: TomlError { message: " + quoted + ", span: None, keys: [" + quoted +
                  "] } }")
        << c.name;
  }
  EXPECT_EQ(Error::zip_archive_read_io_error(IoError::with_message(IoErrorKind::Other, std::string("a\0b", 3)))
                .debug_string(),
            R"(ZipArchiveReadIoError { source: Custom { kind: Other, error: "a\0b" } })");
}

// Fails from the given write on, counting every attempt.
class FailingSink final : public kwm::Sink {
 public:
  explicit FailingSink(int fail_from) : fail_from_(fail_from) {}
  // With fail_from 3 the first two attempts give true, the third and all later ones false.
  bool write(std::string_view) override { return ++attempts_ < fail_from_; }
  int attempts() const { return attempts_; }

 private:
  int fail_from_;
  int attempts_ = 0;
};

TEST(PackageError, StopsAtTheFirstFailedWrite) {
  const Error error = Error::reading_zip_archive(eof_zip_error());
  for (const DebugForm form : {DebugForm::SingleLine, DebugForm::MultiLine}) {
    // The count must equal fail_from exactly: more means writing went on after a failure, fewer
    // that it ended early. Both forms must therefore need at least four writes for this error.
    for (int fail_from = 1; fail_from <= 4; ++fail_from) {
      FailingSink sink(fail_from);
      EXPECT_FALSE(error.write_debug(sink, form));
      EXPECT_EQ(sink.attempts(), fail_from);
    }
  }
  FailingSink sink(1);
  EXPECT_FALSE(error.message(sink));
  EXPECT_EQ(sink.attempts(), 1);
}

}  // namespace
