#include "OpenMpInPlace.h"

#include <dlfcn.h>

#include <atomic>

namespace {

using RegionBody = void (*)(void*);
using ParallelEntry = void (*)(RegionBody, void*, unsigned, unsigned);
using LevelEntry = int (*)();

thread_local bool tInScope = false;
std::atomic<bool> gEnabled{true};
std::atomic<std::uint64_t> gInPlace{0};

/// libgomp's own entry points. Looked up in libgomp itself (the program's definition comes first
/// everywhere else) on the first region, when the library that starts it has loaded libgomp.
struct Libgomp {
    ParallelEntry parallel = nullptr;
    LevelEntry level = nullptr;

    Libgomp() {
        void* gomp = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (!gomp)
            return;
        parallel = reinterpret_cast<ParallelEntry>(dlvsym(gomp, "GOMP_parallel", "GOMP_4.0"));
        level = reinterpret_cast<LevelEntry>(dlvsym(gomp, "omp_get_level", "OMP_3.0"));
    }
};

const Libgomp& libgomp() {
    static const Libgomp gomp;
    return gomp;
}

} // namespace

namespace OpenMpInPlace {

Scope::Scope() : outer_(tInScope) {
    tInScope = true;
}

Scope::~Scope() {
    tInScope = outer_;
}

void setEnabled(bool on) {
    gEnabled.store(on, std::memory_order_relaxed);
}

std::uint64_t regionsRunInPlace() {
    return gInPlace.load(std::memory_order_relaxed);
}

} // namespace OpenMpInPlace

extern "C" void GOMP_parallel(RegionBody body, void* data, unsigned threads, unsigned flags);

/// What `#pragma omp parallel` compiles to: runs body(data) on a team of threads (0: as many as
/// the program's settings give) of which this thread is the first, and returns when all are done.
extern "C" __attribute__((visibility("default"))) void
GOMP_parallel(RegionBody body, void* data, unsigned threads, unsigned flags) {
    const Libgomp& gomp = libgomp();
    // Without libgomp's entry (it cannot be missing while a caller of it is loaded) every region
    // runs here on one thread, which OpenMP allows for any region.
    const bool inPlace = !gomp.parallel ||
                         (threads == 1 && tInScope && gEnabled.load(std::memory_order_relaxed) &&
                          gomp.level && gomp.level() == 0);
    if (!inPlace) {
        gomp.parallel(body, data, threads, flags);
        return;
    }
    gInPlace.fetch_add(1, std::memory_order_relaxed);
    body(data);
}
