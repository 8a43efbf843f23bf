// Times two commands run alternately, one run of each per round, and prints both medians.
// Usage: alternate ROUNDS -- CMD_A ARGS... -- CMD_B ARGS...
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Returns the wall time in microseconds from just before the spawn until the child has been
// reaped, so process creation and exit are included. argv must end in a null pointer, and argv[0]
// must be a path because posix_spawn does not search PATH.
double run_once(std::vector<char*>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(2);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto stop = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  // A nonzero exit or a death by signal ends the whole benchmark, so no failed run enters the
  // medians.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  return std::chrono::duration<double, std::micro>(stop - start).count();
}

// Sorts its own copy, leaving the caller's order alone. For an even count it takes the upper
// middle value: of 4 sorted values, the one at index 2.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const int rounds = std::atoi(argv[1]);
  std::vector<std::vector<char*>> commands(1);
  // Starts after the first separator, argv[2]. Each further "--" opens another command, so a "--"
  // among a command's own arguments gives three commands and is refused below.
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--") {
      commands.emplace_back();
      continue;
    }
    commands.back().push_back(argv[i]);
  }
  if (commands.size() != 2) return 2;
  for (auto& command : commands) command.push_back(nullptr);

  std::vector<double> times[2];
  // These times are dropped, which keeps first-run costs such as cold file caches out of the
  // medians.
  for (int warmup = 0; warmup < 20; ++warmup) {
    run_once(commands[0]);
    run_once(commands[1]);
  }
  for (int round = 0; round < rounds; ++round) {
    times[0].push_back(run_once(commands[0]));
    times[1].push_back(run_once(commands[1]));
  }
  const double a = median(times[0]);
  const double b = median(times[1]);
  std::printf("median over %d alternating rounds: A %.0f us, B %.0f us, B/A %.2f\n", rounds, a, b, b / a);
  return 0;
}
