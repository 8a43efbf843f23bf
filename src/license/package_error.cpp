#include "license/package_error.hpp"

#include "common/debug_form.hpp"
#include "license/record_errors.hpp"

namespace kwm::license {

namespace {

// Lays a debug form out on one line or, indented by four blanks a level, over several lines.
bool render(Sink& sink, const DebugNode& node, DebugForm form, std::size_t depth) {
  using Shape = DebugNode::Shape;
  if (node.shape == Shape::Atom) return sink.write(node.text);
  if (node.shape == Shape::Text) return sink.write(quote_string(node.text));
  const bool is_struct = node.shape == Shape::Struct;
  const char* open = node.shape == Shape::Tuple ? "(" : node.shape == Shape::List ? "[" : " {";
  const char* close = node.shape == Shape::Tuple ? ")" : node.shape == Shape::List ? "]" : "}";
  if (!sink.write(node.text)) return false;
  if (node.children.empty()) return node.shape == Shape::List ? sink.write("[]") : true;
  if (!sink.write(open)) return false;
  if (form == DebugForm::SingleLine) {
    if (is_struct && !sink.write(" ")) return false;
    bool first = true;
    for (const DebugNode& child : node.children) {
      if (!first && !sink.write(", ")) return false;
      first = false;
      if (!child.field.empty() && !(sink.write(child.field) && sink.write(": "))) return false;
      if (!render(sink, child, form, depth)) return false;
    }
    return (!is_struct || sink.write(" ")) && sink.write(close);
  }
  const std::string indent((depth + 1) * 4, ' ');
  if (!sink.write("\n")) return false;
  for (const DebugNode& child : node.children) {
    if (!sink.write(indent)) return false;
    if (!child.field.empty() && !(sink.write(child.field) && sink.write(": "))) return false;
    if (!render(sink, child, form, depth + 1)) return false;
    if (!sink.write(",\n")) return false;
  }
  return sink.write(std::string(depth * 4, ' ')) && sink.write(close);
}

// The three texts of one error kind: name heads the debug form, the other two are returned by the
// methods of the same names.
struct VariantTexts {
  std::string_view name;
  std::string_view message;
  std::string_view description;
};

// A row is found by the number of its ErrorKind, so the rows must stand in the order of the
// enumerators. A kind added without a row at the same place would show another kind's texts or
// read past the end.
constexpr VariantTexts kVariants[] = {
    {"SerializeAsToml", "Unable to convert license data to Toml", "Error :: SerializeAsToml"},
    {"DeserializeFromToml", "Unable to read Toml as license data", "Error :: DeserializeFromToml"},
    {"WritingZipArchive", "Unable to pack data as archive", "Error :: WritingZipArchive"},
    {"ReadingZipArchive", "Unable to unpack data from archive", "Error :: ReadingZipArchive"},
    {"ZipArchiveNoFiles", "No signed license found in packed data", "Error :: ZipArchiveNoFiles"},
    {"ZipArchiveReadIoError", "I/O error while reading packed data file", "Error :: ZipArchiveReadIoError"},
    {"ZipArchiveWriteIoError", "I/O error while writing packed data file", "Error :: ZipArchiveWriteIoError"},
};

const VariantTexts& texts_of(ErrorKind kind) { return kVariants[static_cast<std::size_t>(kind)]; }

}  // namespace

// Takes a pointer to the base type, so any kind of error can be the source. The other factories
// that have a source take one concrete type and move it to the heap.
Error Error::serialize_as_toml(std::unique_ptr<const ChainError> source) {
  return Error(ErrorKind::SerializeAsToml, std::move(source));
}
Error Error::deserialize_from_toml(toml::Error source) {
  return Error(ErrorKind::DeserializeFromToml, std::make_unique<const toml::Error>(std::move(source)));
}
Error Error::writing_zip_archive(zip::Error source) {
  return Error(ErrorKind::WritingZipArchive, std::make_unique<const zip::Error>(std::move(source)));
}
Error Error::reading_zip_archive(zip::Error source) {
  return Error(ErrorKind::ReadingZipArchive, std::make_unique<const zip::Error>(std::move(source)));
}
// The one factory that sets no source; its debug form is the bare name ZipArchiveNoFiles.
Error Error::zip_archive_no_files() { return Error(ErrorKind::ZipArchiveNoFiles, nullptr); }
Error Error::zip_archive_read_io_error(IoError source) {
  return Error(ErrorKind::ZipArchiveReadIoError, std::make_unique<const IoError>(std::move(source)));
}
Error Error::zip_archive_write_io_error(IoError source) {
  return Error(ErrorKind::ZipArchiveWriteIoError, std::make_unique<const IoError>(std::move(source)));
}

// Writes the fixed text alone; the source has to be shown separately, or through the debug form.
bool Error::message(Sink& sink) const { return sink.write(texts_of(kind_).message); }

std::string_view Error::description() const { return texts_of(kind_).description; }

bool Error::write_debug(Sink& sink, DebugForm form) const {
  const std::string name(texts_of(kind_).name);
  if (!source_) return sink.write(name);
  DebugNode node = debug_struct(name);
  add_debug_field(node, "source", source_->debug_form());
  return render(sink, node, form, 0);
}

DebugNode Error::debug_form() const { return debug_atom(debug_string()); }

std::string Error::debug_string(DebugForm form) const {
  std::string text;
  // The sink writes into text, so text is declared first and outlives it.
  StringSink sink(text);
  (void)write_debug(sink, form);
  return text;
}

}  // namespace kwm::license
