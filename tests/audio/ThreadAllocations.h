#pragma once

// Heap allocations per thread, below malloc (malloc, calloc, realloc and the aligned forms), so
// that operator new and every library's own allocations are seen alike. Under AddressSanitizer
// it counts through the sanitizer's allocator hooks; otherwise it replaces the C library's entry
// points for the whole program and forwards to the C library's allocator.
#include <cstdint>

namespace ThreadAllocations {

/// Allocations the calling thread has made so far.
std::uint64_t count();

} // namespace ThreadAllocations
