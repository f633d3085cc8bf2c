#pragma once

// Parallel regions of one thread, run in place while a MIDI tone renders.
//
// FluidSynth's mixer runs its effects (reverb, chorus) in an OpenMP parallel region with as many
// threads as there are effects groups, clipped to its mixer threads: one thread with our
// settings. libgomp builds a team for each region; it keeps a team of two or more threads for
// the next region, but allocates a team of one and frees it again every time. FluidSynth starts
// that region for every run of blocks it renders between two events, so a playing tone cost
// about two mallocs an audio buffer.
//
// So every program that plays sound defines GOMP_parallel, the entry point the compiler calls
// for a parallel region, and exports it (platform/audio/CMakeLists.txt). The program comes first
// in the global lookup scope, so the calls of FluidSynth (loaded later with the MIDI plugin) and
// of any other library bind to it. A region asking for exactly one thread, started outside any
// region on a thread inside a Scope, runs its body directly on that thread; every other region
// goes on to libgomp unchanged. For one thread the body sees what a team of one would show it:
// omp_get_thread_num() is 0, omp_get_num_threads() is 1, barriers and single constructs have
// only this thread to wait for; the samples come out the same, bit for bit.
#include <cstdint>

namespace OpenMpInPlace {

/// While one lives, regions of one thread started on this thread run in place. Nests.
class Scope {
  public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    bool outer_;
};

/// On by default; when off, every region goes to libgomp.
void setEnabled(bool on);

/// Regions run in place since the program started.
std::uint64_t regionsRunInPlace();

} // namespace OpenMpInPlace
