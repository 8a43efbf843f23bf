/*
 * Builds the archive errors through one factory per kind and writes their texts. Each factory
 * fills only what its kind uses: a cause for I/O errors, a detail for the two archive faults,
 * nothing for the others.
 */
#include "zip/zip.hpp"

namespace kwm::zip {

Error Error::io(IoError cause) { return Error(ErrorKind::Io, std::string(), std::move(cause)); }

Error Error::invalid_archive(std::string detail) {
  return Error(ErrorKind::InvalidArchive, std::move(detail), std::nullopt);
}

Error Error::unsupported_archive(std::string detail) {
  return Error(ErrorKind::UnsupportedArchive, std::move(detail), std::nullopt);
}

Error Error::file_not_found() { return Error(ErrorKind::FileNotFound, std::string(), std::nullopt); }

Error Error::invalid_password() { return Error(ErrorKind::InvalidPassword, std::string(), std::nullopt); }

// The cause of an I/O error is not written here; callers reach it through source(). When the sink
// refuses the prefix, the detail is not tried.
bool Error::message(Sink& sink) const {
  switch (kind_) {
    case ErrorKind::Io: return sink.write("i/o error");
    case ErrorKind::InvalidArchive: return sink.write("invalid Zip archive: ") && sink.write(detail_);
    case ErrorKind::UnsupportedArchive: return sink.write("unsupported Zip archive: ") && sink.write(detail_);
    case ErrorKind::FileNotFound: return sink.write("specified file not found in archive");
    case ErrorKind::InvalidPassword: return sink.write("provided password is incorrect");
  }
  return true;
}

}  // namespace kwm::zip
