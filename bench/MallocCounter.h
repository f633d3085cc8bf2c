#pragma once

// Counts the process's heap allocations below malloc: malloc, calloc, realloc and the aligned
// forms, so that operator new and every library's own allocations (Qt, glib, FluidSynth) are
// seen alike. Linked into a benchmark program, it replaces the C library's entry points for
// the whole process and forwards to the C library's allocator.
#include <cstdint>

namespace MallocCounter {

/// Allocations counted so far.
std::uint64_t count();
/// Allocations the calling thread has made so far, counted or not.
std::uint64_t thisThreadCount();
/// Counts the allocations of the calling thread only, while on.
void countThisThread(bool on);
/// Counts the allocations of every thread, while on.
void countAllThreads(bool on);

} // namespace MallocCounter
