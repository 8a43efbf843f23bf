// Runs a program with a given argument vector and environment, capturing both streams.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kwm::testing {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when killed by a signal
  bool timed_out = false;  // killed after running past ProcessOptions::time_limit
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::vector<std::string> argv;          // argv[0] included
  std::vector<std::string> environment;   // "NAME=value" entries; nothing else is inherited
  bool close_stdout_reader = false;       // stdout is a pipe whose reader is already closed
  std::optional<std::string> stdout_path; // stdout opened on this file instead of a pipe
  bool close_stdout = false;              // the program starts with descriptor 1 closed
  // The program's address space is capped at this many bytes (RLIMIT_AS).
  std::optional<std::size_t> address_space_limit;
  // A program still running after this long is killed, so that a hang fails the test instead
  // of stalling the run.
  std::chrono::milliseconds time_limit = std::chrono::seconds(60);
};

ProcessResult run_process(const std::string& program, const ProcessOptions& options);

}  // namespace kwm::testing
