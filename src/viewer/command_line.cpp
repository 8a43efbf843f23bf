/*
 * Turns the argument vector into viewer options, or ends the process with a text and a status. The
 * entry function first copies the arguments and checks their encoding, then derives the command
 * name, then hands the rest to a parser that itself neither prints nor exits. That parser reports
 * help and errors alike as an early exit, whose success flag selects the output stream and the
 * exit status. Options are looked up in one table, which says whether a value follows.
 */
#include "viewer/command_line.hpp"

#include <unistd.h>

#include <array>
#include <vector>

#include "common/output.hpp"
#include "unicode/utf8.hpp"

namespace kwm::viewer {

namespace {

enum class OptionKind { Switch, TakesValue };

struct OptionEntry {
  std::string_view name;
  OptionKind kind;
};

constexpr std::array<OptionEntry, 4> kOptionTable{{
    {"-V", OptionKind::Switch},
    {"--version", OptionKind::Switch},
    {"-p", OptionKind::TakesValue},
    {"--license-path", OptionKind::TakesValue},
}};

const OptionEntry* find_option(std::string_view argument) {
  for (const OptionEntry& entry : kOptionTable) {
    if (entry.name == argument) return &entry;
  }
  return nullptr;
}

std::string unrecognized(std::string_view argument) {
  std::string text = "Unrecognized argument: ";
  text += argument;
  text += '\n';
  return text;
}

// _exit skips atexit handlers, static destructors and the flushing of stdio buffers, so output has
// to be written out before this call.
[[noreturn]] void end_process(int status) { ::_exit(status); }

}  // namespace

std::string command_name(std::string_view argv0) {
  std::string_view last;
  bool found = false;
  std::string_view rest = argv0;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    // Empty and "." components are passed over, so "/usr/bin/tool/" and "/usr/bin/tool/." both
    // give "tool". For "/" nothing is found and the whole text is returned.
    if (!component.empty() && component != ".") {
      last = component;
      found = true;
    }
    // On the last component slash is npos, and the loop must stop before npos + 1 wraps to 0.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (!found || last == "..") return std::string(argv0);
  return std::string(last);
}

std::string usage_text(std::span<const std::string> cmd_words) {
  std::string text = "Usage: ";
  for (std::size_t i = 0; i < cmd_words.size(); ++i) {
    if (i > 0) text += ' ';
    text += cmd_words[i];
  }
  text +=
      " [-V] [-p <license-path>]\n"
      "\n"
      "Program is able to read signed license packages and print the summary of its parameters\n"
      "\n"
      "Options:\n"
      "  -V, --version     show version and exit\n"
      "  -p, --license-path\n"
      "                    path to signed license\n"
      "  --help            display usage information\n";
  return text;
}

Result<ViewerOptions, EarlyExit> parse_options(std::span<const std::string> cmd_words,
                                               std::span<const std::string> args) {
  ViewerOptions options;
  bool help_requested = false;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& argument = args[i];
    // Help is only noted here, so a later bad argument still wins over it. After "--" the word
    // help is no longer special and is refused like any other argument.
    if (!options_ended && (argument == "--help" || argument == "help")) {
      help_requested = true;
      continue;
    }
    // The viewer takes no positional arguments, so whatever follows "--" is an error, as is a bare
    // word or an empty argument.
    if (options_ended || argument.empty() || argument[0] != '-') {
      return fail(EarlyExit{unrecognized(argument), false});
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // Once help is requested, another help word or "--" may still follow, but an option may not.
    if (help_requested) {
      return fail(EarlyExit{"Trailing arguments are not allowed after `help`.", false});
    }
    const OptionEntry* option = find_option(argument);
    if (option == nullptr) return fail(EarlyExit{unrecognized(argument), false});
    if (option->kind == OptionKind::Switch) {
      // Holds for any Switch entry, since both in the table mean version; a switch with another
      // meaning needs its own case here.
      options.version = true;
      continue;
    }
    if (i + 1 == args.size()) {
      return fail(EarlyExit{"No value provided for option '" + argument + "'.\n", false});
    }
    // The next argument is taken as it stands, even if it looks like an option: "-p --help" sets
    // the path to "--help". The increment keeps the loop from reading it again.
    const std::string& value = args[++i];
    // Both spellings fill the same field, so "-p a --license-path b" is a duplicate too.
    if (options.license_path) {
      return fail(EarlyExit{
          "Error parsing option '" + argument + "' with value '" + value + "': duplicate values provided\n",
          false});
    }
    options.license_path = value;
  }
  // Checked only after the loop, when every argument has been accepted; "-V --help" therefore
  // shows the help.
  if (help_requested) return fail(EarlyExit{usage_text(cmd_words), true});
  return options;
}

ViewerOptions parse_command_line(int argc, char** argv) {
  std::vector<std::string> elements;
  // Stops at a null entry even when argc promises more, and accepts a null argv as an empty list.
  for (int i = 0; argv != nullptr && i < argc && argv[i] != nullptr; ++i) {
    std::string_view element(argv[i]);
    if (!unicode::is_valid_utf8(element)) {
      // The raw bytes are not valid text, so the message shows the repaired form.
      print_stderr("Invalid utf8: " + unicode::to_utf8_lossy(element) + "\n");
      end_process(1);
    }
    elements.emplace_back(element);
  }
  // Must precede front() and subspan(1) below, which both need at least one element.
  if (elements.empty()) {
    print_stderr("No program name, argv is empty\n");
    end_process(1);
  }

  const std::string cmd = command_name(elements.front());
  // The span only points at cmd, so cmd has to outlive the parsing.
  const std::span<const std::string> cmd_words(&cmd, 1);
  auto parsed = parse_options(cmd_words, std::span<const std::string>(elements).subspan(1));
  if (parsed.ok()) return std::move(parsed).value();

  const EarlyExit& early = parsed.error();
  if (early.success) {
    print_stdout(early.text + "\n");
    end_process(0);
  }
  // Texts that already end in a newline get a blank line before the hint.
  print_stderr(early.text + "\nRun " + cmd + " --help for more information.\n");
  end_process(1);
}

}  // namespace kwm::viewer
