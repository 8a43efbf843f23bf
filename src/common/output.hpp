// Writing to the standard streams, and the fatal stop that ends the process with status 101.
#pragma once

#include <string_view>

#include "common/error.hpp"

namespace kwm {

inline constexpr int kFatalExitStatus = 101;

// Ends the process at once with status 101 after writing
// "kwm-license: fatal error at <place>: <message>\n" to standard error.
[[noreturn]] void fatal_stop(std::string_view place, std::string_view message);

// Writes text to standard output with one write call (repeated only for a partial write).
// A failure is a fatal stop: "failed printing to stdout: <os error text>".
void print_stdout(std::string_view text);
// The same for standard error; its own diagnostic names "stderr".
void print_stderr(std::string_view text);

// Writes all of text to a descriptor; returns 0 or the error number.
int write_all(int fd, std::string_view text);

}  // namespace kwm
