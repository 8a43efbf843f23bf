#include "viewer/command_line.hpp"

#include <unistd.h>

#include <array>
#include <vector>

#include "common/output.hpp"

namespace kwm::viewer {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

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

// Length of the well-formed sequence at the start of bytes, or, when there is none, the negated
// length of its maximal subpart (at least one byte).
std::ptrdiff_t utf8_sequence_at(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= bytes.size()) return -static_cast<std::ptrdiff_t>(k);
    const auto byte = static_cast<unsigned char>(bytes[k]);
    const unsigned char min = k == 1 ? low : 0x80;
    const unsigned char max = k == 1 ? high : 0xBF;
    if (byte < min || byte > max) return -static_cast<std::ptrdiff_t>(k);
  }
  return static_cast<std::ptrdiff_t>(length);
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::ptrdiff_t length = utf8_sequence_at(bytes);
    if (length < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(length));
  }
  return true;
}

std::string unrecognized(std::string_view argument) {
  std::string text = "Unrecognized argument: ";
  text += argument;
  text += '\n';
  return text;
}

[[noreturn]] void end_process(int status) { ::_exit(status); }

}  // namespace

std::string command_name(std::string_view argv0) {
  std::string_view last;
  bool found = false;
  std::string_view rest = argv0;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (!component.empty() && component != ".") {
      last = component;
      found = true;
    }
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
    if (!options_ended && (argument == "--help" || argument == "help")) {
      help_requested = true;
      continue;
    }
    if (options_ended || argument.empty() || argument[0] != '-') {
      return fail(EarlyExit{unrecognized(argument), false});
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (help_requested) {
      return fail(EarlyExit{"Trailing arguments are not allowed after `help`.", false});
    }
    const OptionEntry* option = find_option(argument);
    if (option == nullptr) return fail(EarlyExit{unrecognized(argument), false});
    if (option->kind == OptionKind::Switch) {
      options.version = true;
      continue;
    }
    if (i + 1 == args.size()) {
      return fail(EarlyExit{"No value provided for option '" + argument + "'.\n", false});
    }
    const std::string& value = args[++i];
    if (options.license_path) {
      return fail(EarlyExit{
          "Error parsing option '" + argument + "' with value '" + value + "': duplicate values provided\n",
          false});
    }
    options.license_path = value;
  }
  if (help_requested) return fail(EarlyExit{usage_text(cmd_words), true});
  return options;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::ptrdiff_t length = utf8_sequence_at(bytes);
    if (length > 0) {
      text.append(bytes.substr(0, static_cast<std::size_t>(length)));
      bytes.remove_prefix(static_cast<std::size_t>(length));
    } else {
      text.append(kReplacementCharacter);
      bytes.remove_prefix(static_cast<std::size_t>(-length));
    }
  }
  return text;
}

ViewerOptions parse_command_line(int argc, char** argv) {
  std::vector<std::string> elements;
  for (int i = 0; argv != nullptr && i < argc && argv[i] != nullptr; ++i) {
    std::string_view element(argv[i]);
    if (!is_valid_utf8(element)) {
      print_stderr("Invalid utf8: " + utf8_lossy(element) + "\n");
      end_process(1);
    }
    elements.emplace_back(element);
  }
  if (elements.empty()) {
    print_stderr("No program name, argv is empty\n");
    end_process(1);
  }

  const std::string cmd = command_name(elements.front());
  const std::span<const std::string> cmd_words(&cmd, 1);
  auto parsed = parse_options(cmd_words, std::span<const std::string>(elements).subspan(1));
  if (parsed.ok()) return std::move(parsed).value();

  const EarlyExit& early = parsed.error();
  if (early.success) {
    print_stdout(early.text + "\n");
    end_process(0);
  }
  print_stderr(early.text + "\nRun " + cmd + " --help for more information.\n");
  end_process(1);
}

}  // namespace kwm::viewer
