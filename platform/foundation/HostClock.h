#pragma once

#include <cstdint>

/// The monotonic host clock in ticks, and how many ticks make a second.
std::uint64_t mach_absolute_time();
std::uint64_t hostTicksPerSecond();
