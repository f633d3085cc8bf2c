/*
 * Keeps one running total per thread: in either build each counted allocation raises the calling
 * thread's own counter, and count() reads it back. Frees never lower it, so two readings on the
 * same thread differ by the allocations made between them. The replacement functions count before
 * they forward, so a request that fails is counted too.
 */
#include "ThreadAllocations.h"

#include <cerrno>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLORAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUILLORAS_ASAN 1
#endif

namespace {
// A plain integer with a constant start value: counting inside malloc runs no constructor that
// might allocate, and needs no lock.
thread_local std::uint64_t tAllocations = 0;
} // namespace

namespace ThreadAllocations {

std::uint64_t count() {
    return tAllocations;
}

} // namespace ThreadAllocations

#ifdef QUILLORAS_ASAN
// The sanitizer runtime's hook interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                  std::size_t),
                                                         void (*)(const volatile void*));

namespace {
void counted(const volatile void*, std::size_t) {
    ++tAllocations;
}
void released(const volatile void*) {}
// Initialising this constant installs the hooks; allocations made before that are not counted.
[[maybe_unused]] const int kInstalled =
    __sanitizer_install_malloc_and_free_hooks(counted, released);
} // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

extern "C" void* malloc(std::size_t size) {
    ++tAllocations;
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t n, std::size_t size) {
    ++tAllocations;
    return __libc_calloc(n, size);
}

extern "C" void* realloc(void* p, std::size_t size) {
    ++tAllocations;
    return __libc_realloc(p, size);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size) {
    ++tAllocations;
    return __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    ++tAllocations;
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    ++tAllocations;
    void* p = __libc_memalign(alignment, size);
    // Failure comes back as the return value, with *out left untouched.
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

extern "C" void free(void* p) {
    __libc_free(p);
}

#endif
