/*
 * Reads the monotonic clock in nanoseconds, so one tick is one nanosecond on this host.
 */
#include "HostClock.h"

#include <ctime>

std::uint64_t mach_absolute_time() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t hostTicksPerSecond() {
    return 1'000'000'000u;
}
