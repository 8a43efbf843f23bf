// The operating system's random bytes, behind an interface that other sources can take the
// place of.
#pragma once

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

}  // namespace kwm::uuid
