/*
 * Turns the failures of packing and unpacking a license into text. An error pairs a kind with an
 * optional source error; the kind picks fixed texts from a table, while the debug form also
 * follows the source and whatever it carries. For that the source is first turned into a tree of
 * nodes, which is then written to a sink on one line or indented over several. A refused write
 * stops the rendering and is reported to the caller.
 */
#include "license/package_error.hpp"

#include <cstdio>
#include <vector>

namespace kwm::license {

namespace {

// A debug form as a small tree, rendered on one line or over several lines.
struct DebugNode {
  // The shape picks the brackets: an Atom is its bare text, a Tuple looks like Some(3..9), a
  // Struct like Os { code: 2 }, and a List stands in square brackets.
  enum class Shape : std::uint8_t { Atom, Tuple, Struct, List };
  Shape shape = Shape::Atom;
  std::string text;   // the atom itself, or the name before "(" or " {"
  std::string field;  // the field name of a struct's child; empty in tuples and lists
  std::vector<DebugNode> children;
};

DebugNode atom(std::string text) { return DebugNode{DebugNode::Shape::Atom, std::move(text), {}, {}}; }

DebugNode quoted(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(byte));
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return atom(std::move(out));
}

DebugNode tuple(std::string name, DebugNode item) {
  DebugNode node{DebugNode::Shape::Tuple, std::move(name), {}, {}};
  node.children.push_back(std::move(item));
  return node;
}

DebugNode structure(std::string name) { return DebugNode{DebugNode::Shape::Struct, std::move(name), {}, {}}; }

void add_field(DebugNode& node, std::string name, DebugNode value) {
  // The name is stored in the child, so a value can be built without knowing which field it will
  // fill.
  value.field = std::move(name);
  node.children.push_back(std::move(value));
}

// Writes the node, then its children by recursion, for example ReadingZipArchive { source:
// InvalidArchive("x") } on a single line. It returns false at the first refused write; what was
// written before that stays in the sink.
bool render(Sink& sink, const DebugNode& node, DebugForm form, std::size_t depth) {
  using Shape = DebugNode::Shape;
  if (node.shape == Shape::Atom) return sink.write(node.text);
  const bool is_struct = node.shape == Shape::Struct;
  const char* open = node.shape == Shape::Tuple ? "(" : node.shape == Shape::List ? "[" : " {";
  const char* close = node.shape == Shape::Tuple ? ")" : node.shape == Shape::List ? "]" : "}";
  if (!sink.write(node.text)) return false;
  // A struct or tuple without children is just its name, but an empty list still needs its
  // brackets.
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
  // The depth is that of the line the node opens on: at depth 1 the children are indented by 8
  // spaces and the closing bracket by 4. In this form the last child gets a comma too.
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

std::string_view io_kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::Other: return "Other";
    case IoErrorKind::NotFound: return "NotFound";
    case IoErrorKind::PermissionDenied: return "PermissionDenied";
    case IoErrorKind::InvalidInput: return "InvalidInput";
    case IoErrorKind::InvalidData: return "InvalidData";
    case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
    case IoErrorKind::BrokenPipe: return "BrokenPipe";
    case IoErrorKind::Interrupted: return "Interrupted";
    case IoErrorKind::Unsupported: return "Unsupported";
    case IoErrorKind::OutOfMemory: return "OutOfMemory";
  }
  // Reached only by a value that matches no case above.
  return "Other";
}

// Declared ahead because io_debug and debug_node call each other: an I/O error can carry another
// error, which is then shown nested.
DebugNode debug_node(const ChainError& error);

DebugNode io_debug(const IoError& error) {
  const std::string kind(io_kind_name(error.kind()));
  // A nonzero system code selects the "Os" form with code, kind and message; zero selects
  // "Custom", which has no code to show.
  if (error.os_error() != 0) {
    // The message without the " (os error N)" that the text ends with.
    std::string text = message_text(error);
    const std::string suffix = " (os error " + std::to_string(error.os_error()) + ")";
    // With code 2, "No such file or directory (os error 2)" is cut to "No such file or directory".
    // The length is tested first because the subtraction would wrap around for a shorter text; a
    // text without the suffix is kept whole.
    if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
      text.resize(text.size() - suffix.size());
    }
    DebugNode node = structure("Os");
    add_field(node, "code", atom(std::to_string(error.os_error())));
    add_field(node, "kind", atom(kind));
    add_field(node, "message", quoted(text));
    return node;
  }
  DebugNode node = structure("Custom");
  add_field(node, "kind", atom(kind));
  // A carried error is shown as a nested node; without one the message itself stands here in
  // quotes.
  add_field(node, "error", error.carried() != nullptr ? debug_node(*error.carried()) : quoted(message_text(error)));
  return node;
}

DebugNode zip_debug(const zip::Error& error) {
  switch (error.kind()) {
    // Relies on an error of this kind having its I/O error set.
    case zip::ErrorKind::Io: return tuple("Io", io_debug(*error.io_error()));
    case zip::ErrorKind::InvalidArchive: return tuple("InvalidArchive", quoted(error.detail()));
    case zip::ErrorKind::UnsupportedArchive: return tuple("UnsupportedArchive", quoted(error.detail()));
    case zip::ErrorKind::FileNotFound: return atom("FileNotFound");
    case zip::ErrorKind::InvalidPassword: return atom("InvalidPassword");
  }
  return atom("FileNotFound");
}

DebugNode toml_debug(const toml::Error& error) {
  DebugNode node = structure("TomlError");
  add_field(node, "message", quoted(error.text()));
  if (const auto span = error.span()) {
    // A span from 3 to 9 is written as Some(3..9).
    add_field(node, "span", tuple("Some", atom(std::to_string(span->start) + ".." + std::to_string(span->end))));
  } else {
    add_field(node, "span", atom("None"));
  }
  // The list has no name, so it starts directly with its bracket, as in ["metrics", "cpu"].
  DebugNode keys{DebugNode::Shape::List, std::string(), {}, {}};
  for (const std::string& key : error.key_path()) keys.children.push_back(quoted(key));
  add_field(node, "keys", std::move(keys));
  return node;
}

DebugNode debug_node(const ChainError& error) {
  if (const auto* zip_error = dynamic_cast<const zip::Error*>(&error)) return zip_debug(*zip_error);
  if (const auto* io_error = dynamic_cast<const IoError*>(&error)) return io_debug(*io_error);
  if (const auto* toml_error = dynamic_cast<const toml::Error*>(&error)) return toml_debug(*toml_error);
  if (const auto* package_error = dynamic_cast<const Error*>(&error)) {
    // The inner error renders itself to finished text. As an atom it gets no quotes, and render
    // adds no indentation to its lines.
    std::string text = package_error->debug_string();
    return atom(std::move(text));
  }
  // Any other error: its message.
  return quoted(message_text(error));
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
  DebugNode node = structure(name);
  // The source becomes the single field of the outer struct, and its own details nest below it.
  add_field(node, "source", debug_node(*source_));
  return render(sink, node, form, 0);
}

std::string Error::debug_string(DebugForm form) const {
  std::string text;
  // The sink writes into text, so text is declared first and outlives it.
  StringSink sink(text);
  (void)write_debug(sink, form);
  return text;
}

}  // namespace kwm::license
