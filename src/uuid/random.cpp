#include "uuid/random.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/file.hpp"
#include "uuid/random_internal.hpp"

namespace kwm::uuid {

std::string random_failure_text(const RandomFailure& failure) {
  if (failure.error_number <= 0) return "errno: did not return a positive value";
  // The description alone, or null for a number the C library does not know.
  if (const char* description = strerrordesc_np(failure.error_number)) return description;
  return "OS Error: " + std::to_string(failure.error_number);
}

namespace {

// errno after a failed call, or 0 when the call left none.
int positive_errno() { return errno > 0 ? errno : 0; }

long system_getrandom(void* buffer, std::size_t length) {
  return ::syscall(SYS_getrandom, buffer, length, 0u);
}

}  // namespace

GetrandomOutcome fill_by_getrandom(std::span<std::uint8_t> out, GetrandomCall call,
                                   RandomFailure* failure) {
  while (!out.empty()) {
    errno = 0;
    const long got = call(out.data(), out.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSYS) return GetrandomOutcome::Unavailable;
      failure->error_number = positive_errno();
      return GetrandomOutcome::Failed;
    }
    if (got == 0 || static_cast<unsigned long>(got) > out.size()) {
      // A call that gives nothing (or claims more than asked) would never finish the fill.
      failure->error_number = 0;
      return GetrandomOutcome::Failed;
    }
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return GetrandomOutcome::Filled;
}

namespace {

Result<File, RandomFailure> open_device(const char* path) {
  for (;;) {
    errno = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) return File(fd);
    if (errno != EINTR) return fail(RandomFailure{positive_errno()});
  }
}

}  // namespace

Status<RandomFailure> fill_from_devices(std::span<std::uint8_t> out, const char* random_device,
                                        const char* urandom_device) {
  {
    // /dev/random turns readable once the kernel's pool has been initialised.
    Result<File, RandomFailure> random = open_device(random_device);
    if (!random) return fail(random.error());
    pollfd waiting{random->fd(), POLLIN, 0};
    for (;;) {
      errno = 0;
      const int ready = ::poll(&waiting, 1, -1);
      if (ready > 0) break;
      if (ready < 0 && errno == EINTR) continue;
      return fail(RandomFailure{positive_errno()});
    }
  }
  Result<File, RandomFailure> urandom = open_device(urandom_device);
  if (!urandom) return fail(urandom.error());
  while (!out.empty()) {
    errno = 0;
    const ssize_t got = ::read(urandom->fd(), out.data(), out.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(RandomFailure{positive_errno()});
    }
    if (got == 0) return fail(RandomFailure{0});  // the device ended: nothing more will come
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return Ok{};
}

namespace {

class OsRandomSource final : public RandomSource {
 public:
  Status<RandomFailure> fill(std::span<std::uint8_t> out) override {
    RandomFailure failure;
    switch (fill_by_getrandom(out, system_getrandom, &failure)) {
      case GetrandomOutcome::Filled:
        return Ok{};
      case GetrandomOutcome::Failed:
        return fail(failure);
      case GetrandomOutcome::Unavailable:
        break;
    }
    // Bytes a partial getrandom call already wrote are simply written over.
    return fill_from_devices(out, "/dev/random", "/dev/urandom");
  }
};

std::atomic<RandomSource*> replaced_source{nullptr};

}  // namespace

RandomSource& os_random_source() {
  static OsRandomSource source;
  return source;
}

RandomSource& current_random_source() {
  RandomSource* source = replaced_source.load();
  return source != nullptr ? *source : os_random_source();
}

RandomSource* replace_random_source(RandomSource* source) { return replaced_source.exchange(source); }

}  // namespace kwm::uuid
