// The random source's replaceable parts, for the uuid library and its tests: the source new_v4
// draws from, and the steps of the operating system's source with the call they make injected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.hpp"
#include "uuid/random.hpp"

namespace kwm::uuid {

// The source that new_v4 draws from: the operating system's unless a test replaced it.
RandomSource& current_random_source();

// Replaces the current source (nullptr restores the operating system's); returns the one before.
// The source must outlive its use.
RandomSource* replace_random_source(RandomSource* source);

// The steps of the operating system's source.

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
