/*
 * Defines the C allocation functions themselves, so calls bound to them pass through counted() and
 * on to glibc's __libc_ functions. Each thread keeps its own tally, and a shared total grows only
 * while that thread's switch or the global one is on. Requests are counted, not bytes or live
 * blocks: free changes neither tally.
 */
#include "MallocCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

thread_local bool tCounting = false;
thread_local std::uint64_t tMade = 0;
std::atomic<bool> gCountingAll{false};
std::atomic<std::uint64_t> gAllocations{0};

// Runs inside malloc, so it must not allocate: that would re-enter malloc and recurse.
inline void counted() {
    ++tMade;
    // Relaxed is enough, as no other data is published through the total.
    if (tCounting || gCountingAll.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

namespace MallocCounter {

std::uint64_t count() {
    return gAllocations.load();
}

std::uint64_t thisThreadCount() {
    return tMade;
}

void countThisThread(bool on) {
    tCounting = on;
}

void countAllThreads(bool on) {
    gCountingAll = on;
}

} // namespace MallocCounter

extern "C" void* malloc(std::size_t size) {
    counted();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t n, std::size_t size) {
    counted();
    return __libc_calloc(n, size);
}

// Counts one per call, even when the block is resized in place.
extern "C" void* realloc(void* p, std::size_t size) {
    counted();
    return __libc_realloc(p, size);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    counted();
    void* p = __libc_memalign(alignment, size);
    // Failure is told by the return value, and *out is left as it was.
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

extern "C" void free(void* p) {
    __libc_free(p);
}
