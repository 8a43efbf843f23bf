#include "viewer/main_flow.hpp"

#include <unistd.h>

#include <string>

#include "common/file.hpp"
#include "common/output.hpp"
#include "l10n/resources.hpp"
#include "license/package_reader.hpp"
#include "viewer/command_line.hpp"
#include "viewer/error_chain.hpp"
#include "viewer/message_resources.hpp"
#include "viewer/source_revision.hpp"
#include "viewer/summary.hpp"
#include "viewer/viewer_error.hpp"

namespace kwm::viewer {

namespace {

constexpr std::string_view kEntryName = "license.toml";

void add_message_resources() {
  auto added = l10n::add_resource_locked("en", kEnglishResource);
  // Russian is tried only after English was added, so added holds the first failure. A failure is
  // reported, but the run goes on.
  if (added.ok()) added = l10n::add_resource_locked("ru", kRussianResource);
  if (!added.ok()) {
    std::string line = "No localization avaliable!. ";
    StringSink sink(line);
    (void)format_error_chain(added.error(), sink);
    line += '\n';
    print_stderr(line);
  }
}

// _exit runs no destructors and flushes no stdio buffers, so the report must be written before it.
[[noreturn]] void report_and_exit(const ViewerError& error) {
  std::string line = l10n::get_string_locked("unexpected_error");
  line += ": ";
  StringSink sink(line);
  (void)format_error_chain(error, sink);
  line += '\n';
  print_stderr(line);
  ::_exit(1);
}

}  // namespace

const char* version_text() {
  return "kwm-license " KWM_VERSION " " KWM_SOURCE_REVISION "\n";
}

void viewer_main(int argc, char** argv) {
  add_message_resources();

  const ViewerOptions options = parse_command_line(argc, argv);
  // Tested before the path check, so the version can be asked for without --license-path.
  if (options.version) {
    print_stdout(version_text());
    return;
  }
  if (!options.license_path) {
    print_stderr("Required option not provided:\n\t--license-path\n");
    print_stderr("\nRun kwm-license --help for more information.\n");
    ::_exit(1);
  }

  auto file = File::open_read_only(*options.license_path);
  if (!file.ok()) report_and_exit(ViewerError::io(std::move(file).error()));

  auto data = license::read_license_package(std::move(file).value(), kEntryName);
  if (!data.ok()) report_and_exit(ViewerError::package(std::move(data).error()));

  print_summary(data.value());
}

}  // namespace kwm::viewer
