/*
 * Starts a program in a child process, collects what it writes to both streams until they end or
 * the time limit passes, then reaps it. Both pipes are polled together, because a child blocked on
 * a full one would otherwise stall the parent waiting on the other.
 */
#include "run_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kwm::testing {

namespace {

// Builds the null-terminated array execve expects. The pointers refer into texts, which must
// outlive the result.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (const auto& text : texts) result.push_back(const_cast<char*>(text.c_str()));
  result.push_back(nullptr);
  return result;
}

}  // namespace

ProcessResult run_process(const std::string& program, const ProcessOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the pipe ends out of the program; the copies dup2 makes do not carry the
  // flag.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();
  if (options.close_stdout_reader) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  auto argv = pointers(options.argv);
  auto envp = pointers(options.environment);

  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    int out_fd = out_pipe[1];
    if (options.stdout_path) out_fd = open(options.stdout_path->c_str(), O_WRONLY);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    if (options.close_stdout) close(STDOUT_FILENO);
    if (options.address_space_limit) {
      const rlimit cap{*options.address_space_limit, *options.address_space_limit};
      // 126 marks a failed limit and 127 a failed execve.
      if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(126);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent's copies must go, or reading would never reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);

  ProcessResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  // A closed stdout reader is -1, which poll ignores, so it is not counted.
  int open_count = (out_pipe[0] >= 0 ? 1 : 0) + 1;
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  while (open_count > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // An expired deadline gives 0, the same as poll timing out.
    const int ready = left.count() > 0 ? poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), INT_MAX))) : 0;
    if (ready == 0) {
      result.timed_out = true;
      kill(child, SIGKILL);
      for (pollfd& entry : fds) {
        if (entry.fd >= 0) close(entry.fd);
      }
      break;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace kwm::testing
