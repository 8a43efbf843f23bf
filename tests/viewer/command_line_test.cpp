/*
 * Tests command line handling at two levels. The functions that build usage text, shorten the
 * program name and parse options run in process, and an early exit comes back from them as an
 * error with a text and a success flag. parse_command_line can end the process itself, so
 * run_entry calls it in a forked child, sends the child's streams to temporary files and reads
 * them once the child is gone. A child whose parse returns normally reports the options and exits
 * with 42, which sets it apart from the exits the parser makes.
 */
#include "viewer/command_line.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kwm::viewer {
namespace {

// Ends with one newline. The process entry adds another when it prints help, which is why the
// expected output there is kUsage plus a newline.
const std::string kUsage =
    "Usage: kwm-license [-V] [-p <license-path>]\n"
    "\n"
    "Program is able to read signed license packages and print the summary of its parameters\n"
    "\n"
    "Options:\n"
    "  -V, --version     show version and exit\n"
    "  -p, --license-path\n"
    "                    path to signed license\n"
    "  --help            display usage information\n";

TEST(CommandLine, UsageText) {
  const std::vector<std::string> one{"kwm-license"};
  EXPECT_EQ(usage_text(one), kUsage);
  const std::vector<std::string> two{"kwm-license", "sub"};
  const std::string text = usage_text(two);
  // Adding one keeps the newline in the comparison. Without a newline in the text, npos plus one
  // is zero, the substring is empty and the check fails.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Usage: kwm-license sub [-V] [-p <license-path>]\n");
}

TEST(CommandLine, CommandName) {
  struct Case {
    const char* argv0;
    const char* cmd;
  };
  // The result is the last path component, with trailing slashes and a trailing "/." dropped, so
  // "bin/kwm-license/." gives "kwm-license". Where no proper name is left, as with "bin/..", "/"
  // or an empty string, the argument comes back unchanged.
  for (const Case& c : {Case{"kwm-license", "kwm-license"}, Case{"./kwm-license", "kwm-license"},
                        Case{"./bin/kwm-license", "kwm-license"}, Case{"/usr/bin/kwm-license", "kwm-license"},
                        Case{"bin/kwm-license/", "kwm-license"}, Case{"bin/kwm-license/.", "kwm-license"},
                        Case{"bin//kwm-license", "kwm-license"}, Case{"a/../kwm-license", "kwm-license"},
                        Case{"bin/..", "bin/.."}, Case{"..", ".."}, Case{"/", "/"}, Case{"//", "//"},
                        Case{"", ""}, Case{".", "."}, Case{"./", "./"}, Case{"./.", "./."}}) {
    EXPECT_EQ(command_name(c.argv0), c.cmd) << c.argv0;
  }
}

// exit_text decides which half of the row is checked. The three builders below fill the other half
// with defaults, which are not compared.
struct ParseCase {
  std::vector<std::string> args;
  // Options expected when the parse succeeds.
  std::optional<std::string> license_path;
  bool version = false;
  // Early exit expected otherwise.
  std::optional<std::string> exit_text;
  bool exit_success = false;
};

ParseCase options(std::vector<std::string> args, std::optional<std::string> path, bool version) {
  return ParseCase{std::move(args), std::move(path), version, std::nullopt, false};
}
// Help counts as an early exit too; only the success flag separates it from an error.
ParseCase help(std::vector<std::string> args) {
  return ParseCase{std::move(args), std::nullopt, false, kUsage, true};
}
ParseCase error(std::vector<std::string> args, std::string text) {
  return ParseCase{std::move(args), std::nullopt, false, std::move(text), false};
}

// The brackets keep empty arguments visible in failure messages: "-V" followed by an empty string
// prints as [-V][].
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

// The option -p takes the next argument whatever it looks like, even "--help" or "--". Repeating
// -V is harmless, but a second -p is refused even with the same value, and a second -p with
// nothing after it is reported as lacking a value, not as a duplicate.
TEST(CommandLine, ParseOptions) {
  // Has no closing newline, unlike the other error texts. The hint that the entry appends begins
  // with one, so this message is followed by the hint without a blank line between.
  const std::string trailing = "Trailing arguments are not allowed after `help`.";
  // Arguments are judged from left to right and the first failure wins: "-V x -h" names x. A "--"
  // ends the options, and whatever follows it is unrecognized, even a second "--". After help, an
  // argument that begins with a dash gives the trailing message, while a plain word such as
  // "extra" is reported as unrecognized; a further "--help" or a closing "--" still yields help.
  const ParseCase cases[] = {
      options({}, std::nullopt, false),
      options({"-V"}, std::nullopt, true),
      options({"--version"}, std::nullopt, true),
      options({"-V", "-V"}, std::nullopt, true),
      options({"-V", "--version"}, std::nullopt, true),
      options({"-p", "a.zip"}, "a.zip", false),
      options({"--license-path", "a.zip"}, "a.zip", false),
      options({"-p", "a.zip", "-V"}, "a.zip", true),
      options({"-V", "-p", ""}, "", true),
      options({"-p", "--help"}, "--help", false),
      options({"-p", "help"}, "help", false),
      options({"-p", "-V"}, "-V", false),
      options({"-p", "--"}, "--", false),
      options({"-p", "-p"}, "-p", false),
      options({"--"}, std::nullopt, false),
      options({"-V", "--"}, std::nullopt, true),
      help({"--help"}),
      help({"help"}),
      help({"--help", "--help"}),
      help({"help", "--help"}),
      help({"-V", "--help"}),
      help({"-p", "x", "--help"}),
      help({"--help", "--"}),
      error({"help", "-V"}, trailing),
      error({"--help", "-p", "x"}, trailing),
      error({"--help", "-h"}, trailing),
      error({"--help", "-"}, trailing),
      error({"--help", "extra"}, "Unrecognized argument: extra\n"),
      error({"--help", "--", "x"}, "Unrecognized argument: x\n"),
      error({"--help", "--", "--help"}, "Unrecognized argument: --help\n"),
      error({"--", "-V"}, "Unrecognized argument: -V\n"),
      error({"--", "--"}, "Unrecognized argument: --\n"),
      error({"-h"}, "Unrecognized argument: -h\n"),
      error({"-Vp"}, "Unrecognized argument: -Vp\n"),
      error({"--license-path=a.zip"}, "Unrecognized argument: --license-path=a.zip\n"),
      error({"--Version"}, "Unrecognized argument: --Version\n"),
      error({"-v"}, "Unrecognized argument: -v\n"),
      error({"--lic"}, "Unrecognized argument: --lic\n"),
      error({"-"}, "Unrecognized argument: -\n"),
      error({""}, "Unrecognized argument: \n"),
      error({"x"}, "Unrecognized argument: x\n"),
      error({"HELP"}, "Unrecognized argument: HELP\n"),
      error({"-V", "x", "-h"}, "Unrecognized argument: x\n"),
      error({"-p"}, "No value provided for option '-p'.\n"),
      error({"--license-path"}, "No value provided for option '--license-path'.\n"),
      error({"-p", "a", "-p"}, "No value provided for option '-p'.\n"),
      error({"-p", "--", "x"}, "Unrecognized argument: x\n"),
      error({"-p", "a", "-p", "b"}, "Error parsing option '-p' with value 'b': duplicate values provided\n"),
      error({"-p", "a", "--license-path", "b"},
            "Error parsing option '--license-path' with value 'b': duplicate values provided\n"),
      error({"-p", "a", "-p", "a"}, "Error parsing option '-p' with value 'a': duplicate values provided\n"),
      error({"-p", "a", "-p", "b", "--help"}, "Error parsing option '-p' with value 'b': duplicate values provided\n"),
      error({"-p", "a", "--help", "-p", "b"}, trailing),
  };
  const std::vector<std::string> cmd{"kwm-license"};
  for (const ParseCase& c : cases) {
    const auto parsed = parse_options(cmd, c.args);
    if (c.exit_text) {
      // Stops the whole test, because the next lines read an error that a successful parse does
      // not have.
      ASSERT_FALSE(parsed.ok()) << joined(c.args);
      EXPECT_EQ(parsed.error().text, *c.exit_text) << joined(c.args);
      EXPECT_EQ(parsed.error().success, c.exit_success) << joined(c.args);
    } else {
      // The streamed error text is evaluated only when the assertion fails, so a successful result
      // is not asked for its error.
      ASSERT_TRUE(parsed.ok()) << joined(c.args) << ": " << parsed.error().text;
      EXPECT_EQ(parsed->license_path, c.license_path) << joined(c.args);
      EXPECT_EQ(parsed->version, c.version) << joined(c.args);
    }
  }
}

// Runs the process entry in a child process and collects what it writes and how it ends.
struct ChildRun {
  // Keeps -1 when no exit status could be collected, a value that no row expects.
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_all(std::FILE* file) {
  std::string text;
  // The child wrote through the same open file, so the shared position stands at the end of its
  // output. Without the rewind nothing would be read.
  std::rewind(file);
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

ChildRun run_entry(const std::vector<std::string>& argv, bool close_stdout = false) {
  // Files, unlike pipes, take any amount of output with no reader, so the parent can wait for the
  // child first and read afterwards. They vanish when closed.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (close_stdout) {
      ::close(STDOUT_FILENO);
    } else {
      ::dup2(::fileno(out), STDOUT_FILENO);
    }
    ::dup2(::fileno(err), STDERR_FILENO);
    std::vector<char*> pointers;
    for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    // The array ends with a null pointer, as a real argv does. For an empty argv it holds nothing
    // else, and the count passed on is 0.
    pointers.push_back(nullptr);
    // Help and errors end the child inside this call, so the report below is written only when
    // parsing succeeds.
    const ViewerOptions parsed = parse_command_line(static_cast<int>(argv.size()), pointers.data());
    // The report goes out through write and the child leaves through _exit, so stdio buffers
    // copied by the fork are not flushed a second time and the test program's own cleanup does not
    // run in the child.
    const std::string report = "returned version=" + std::to_string(parsed.version) +
                               " path=" + parsed.license_path.value_or("<none>");
    (void)!::write(STDOUT_FILENO, report.data(), report.size());
    ::_exit(42);
  }
  ChildRun run;
  int wait_status = 0;
  // The order matters: a failed fork must be caught before waitpid, where -1 would mean any child,
  // and wait_status means something only after waitpid succeeds. Death by a signal is reported
  // here as well.
  if (pid < 0 || ::waitpid(pid, &wait_status, 0) != pid || !WIFEXITED(wait_status)) {
    ADD_FAILURE() << "child did not exit normally";
  } else {
    run.status = WEXITSTATUS(wait_status);
  }
  run.out = read_all(out);
  run.err = read_all(err);
  std::fclose(out);
  std::fclose(err);
  return run;
}

TEST(CommandLineEntry, ExitStatusesAndStreams) {
  // The name shown is the shortened one, so "/opt/tool/kwm-license" still gives this hint, while
  // "bin/.." cannot be shortened and needs its own text in the table.
  const std::string hint = "\nRun kwm-license --help for more information.\n";
  struct Case {
    std::vector<std::string> argv;
    int status;
    std::string out;
    std::string err;
  };
  // Help goes to standard output with status 0, errors to standard error with status 1. Arguments
  // that are not valid UTF-8 are reported with the replacement character (EF BF BD) for the bad
  // byte and without the hint; the program name is checked too. Literals such as "\xFF" "b" are
  // split because b would otherwise be read as a further hex digit.
  const Case cases[] = {
      {{"kwm-license", "-p", "a.zip"}, 42, "returned version=0 path=a.zip", ""},
      {{"kwm-license", "-V"}, 42, "returned version=1 path=<none>", ""},
      {{"kwm-license"}, 42, "returned version=0 path=<none>", ""},
      {{"kwm-license", "--help"}, 0, kUsage + "\n", ""},
      {{"./bin/kwm-license", "help"}, 0, kUsage + "\n", ""},
      {{"/opt/tool/kwm-license", "-x"}, 1, "", "Unrecognized argument: -x\n" + hint},
      {{"kwm-license", "help", "-V"}, 1, "", "Trailing arguments are not allowed after `help`." + hint},
      {{"kwm-license", "-p"}, 1, "", "No value provided for option '-p'.\n" + hint},
      {{"kwm-license", "-p", "a", "-p", "b"},
       1,
       "",
       "Error parsing option '-p' with value 'b': duplicate values provided\n" + hint},
      {{"bin/..", "x"}, 1, "", "Unrecognized argument: x\n\nRun bin/.. --help for more information.\n"},
      {{"kwm-license", "-p", "a\xFF" "b"}, 1, "", "Invalid utf8: a\xEF\xBF\xBD" "b\n"},
      {{"kwm\xC3", "--help"}, 1, "", "Invalid utf8: kwm\xEF\xBF\xBD\n"},
      // The first invalid element is the one reported, and it wins over a parse error.
      {{"kwm-license", "-x", "\x80", "\xFF"}, 1, "", "Invalid utf8: \xEF\xBF\xBD\n"},
      {{}, 1, "", "No program name, argv is empty\n"},
  };
  for (const Case& c : cases) {
    const ChildRun run = run_entry(c.argv);
    const std::string what = joined(c.argv);
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_EQ(run.out, c.out) << what;
    EXPECT_EQ(run.err, c.err) << what;
  }
}

TEST(CommandLineEntry, FailedHelpWriteIsFatal) {
  const ChildRun run = run_entry({"kwm-license", "--help"}, true);
  // Standard output is closed in the child before parsing, so printing the usage text fails and
  // the status is 101 instead of the 0 that help normally gives.
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.err.find("failed printing to stdout: "), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kwm::viewer
