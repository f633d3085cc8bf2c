#pragma once

// What the calling thread has spent, for the launch probe and its bare-window peer alike.

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

/// Idle wake-ups are counted from this long after the first paint, once the launch has
/// settled; those before it are reported apart.
constexpr int kIdleSettleMs = 1000;

/// CPU time of the calling thread, in milliseconds.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

/// Voluntary context switches of the calling thread: each is a sleep the thread woke from.
inline long wakeUps() {
    const std::string path = "/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/status";
    std::ifstream status(path);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::strtol(line.c_str() + 24, nullptr, 10);
    return 0;
}
