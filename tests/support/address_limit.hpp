// Running a piece of a test in a child process whose address space is capped, to see how the
// code behaves when memory runs out.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>

namespace kwm::test_support {

// AddressSanitizer reserves far more address space than any cap would leave, so capped runs
// are skipped in sanitizer builds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressLimitUsable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kAddressLimitUsable = false;
#else
inline constexpr bool kAddressLimitUsable = true;
#endif
#else
inline constexpr bool kAddressLimitUsable = true;
#endif

inline constexpr const char* kAddressLimitSkip = "an address-space cap cannot be used under a sanitizer";

// The process's mapped address space in bytes; 0 when unknown.
inline std::size_t mapped_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0;
  const bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  return read ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

struct CappedRun {
  bool exited = false;  // false: killed by a signal (an abort, say)
  int status = 0;       // exit status, or the signal's number
};

// Runs body in a forked child whose address space may grow by at most headroom bytes beyond what
// it has mapped once prepare has run; the child exits with body's result. prepare runs before
// the cap, for what the body needs that is not under test (fixtures, say).
inline CappedRun run_with_address_headroom(std::size_t headroom, const std::function<int()>& body,
                                           const std::function<void()>& prepare = [] {}) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    prepare();
    const rlim_t limit = mapped_bytes() + headroom;
    const rlimit cap{limit, limit};
    if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(125);
    const int result = body();
    std::fflush(nullptr);
    ::_exit(result);
  }
  CappedRun run;
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return run;
}

}  // namespace kwm::test_support
