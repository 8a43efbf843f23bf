/*
 * Builds the archive errors and renders them as a message or a debug form. The constructor is
 * private, so errors start in these factories, which keep kind and data in step: an I/O cause is
 * set for Io only, a detail text for the two archive kinds only.
 */
#include "common/debug_form.hpp"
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

// The I/O cause is left out of the text; source() hands it on separately. A detail is written only
// if its prefix was.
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

DebugNode Error::debug_form() const {
  switch (kind_) {
    // Dereferencing io_ relies on Error::io being the one factory for this kind.
    case ErrorKind::Io: return debug_tuple("Io", io_->debug_form());
    case ErrorKind::InvalidArchive: return debug_tuple("InvalidArchive", debug_text(detail_));
    case ErrorKind::UnsupportedArchive: return debug_tuple("UnsupportedArchive", debug_text(detail_));
    case ErrorKind::FileNotFound: return debug_atom("FileNotFound");
    case ErrorKind::InvalidPassword: return debug_atom("InvalidPassword");
  }
  return debug_atom("FileNotFound");
}

}  // namespace kwm::zip
