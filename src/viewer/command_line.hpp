// The viewer's command line: options, usage text and the parser that ends the process on early exits.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace kwm::viewer {

struct ViewerOptions {
  std::optional<std::string> license_path;
  bool version = false;
};

// What the parser stops with instead of options: the help text (success) or an error text.
struct EarlyExit {
  std::string text;
  bool success = false;
};

// The last component of the program path; the whole text when that is ".." or there is none.
std::string command_name(std::string_view argv0);

// The help text for the given command-name words.
std::string usage_text(std::span<const std::string> cmd_words);

// Parses the arguments after the program name.
Result<ViewerOptions, EarlyExit> parse_options(std::span<const std::string> cmd_words,
                                               std::span<const std::string> args);

// The process entry: checks the argument vector, parses it and returns the options, or writes the
// help text (exit status 0) or the error with its hint (exit status 1) and ends the process.
ViewerOptions parse_command_line(int argc, char** argv);

}  // namespace kwm::viewer
