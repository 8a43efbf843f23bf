// The operating system's random bytes, behind an interface that tests can replace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/result.hpp"

namespace kwm::uuid {

// A failed fill: the error number that the failing call left, or 0 (or less) when it left none.
struct RandomFailure {
  int error_number = 0;
};

// The C library's description of the error number; "OS Error: N" when it has none;
// "errno: did not return a positive value" when there is no positive number.
std::string random_failure_text(const RandomFailure& failure);

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills all of out, or fails.
  virtual Status<RandomFailure> fill(std::span<std::uint8_t> out) = 0;
};

// The getrandom system call, asked again for what is still missing and after an interruption;
// where the call does not exist, /dev/urandom read the same way once /dev/random is readable.
RandomSource& os_random_source();

// The source that new_v4 draws from: the operating system's unless a test replaced it.
RandomSource& current_random_source();

// Replaces the current source (nullptr restores the operating system's); returns the one before.
// The source must outlive its use.
RandomSource* replace_random_source(RandomSource* source);

// --- the steps of the operating system's source, open for tests ---

// One call shaped like getrandom(2): returns the count of bytes written, or -1 with errno set.
using GetrandomCall = long (*)(void* buffer, std::size_t length);

// The outcome of filling by getrandom: done, failed, or the call is not available (ENOSYS).
enum class GetrandomOutcome { Filled, Failed, Unavailable };

// Calls `call` until out is full; an interrupted call is repeated. On failure sets *failure.
GetrandomOutcome fill_by_getrandom(std::span<std::uint8_t> out, GetrandomCall call,
                                   RandomFailure* failure);

// Waits until random_device is readable, then fills out from urandom_device.
Status<RandomFailure> fill_from_devices(std::span<std::uint8_t> out, const char* random_device,
                                        const char* urandom_device);

}  // namespace kwm::uuid
