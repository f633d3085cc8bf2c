#pragma once

// Shared by every fuzz target: a check that stops the run with a message (libFuzzer and the
// replay test both see the abort), and a log that formats every line but keeps none, so the
// diagnostic formatting is exercised without flooding the output.

#include "Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

inline void discardLog() {
    static const bool done = [] {
        Log::setEnabled(true);
        Log::setSink([](std::string_view) {});
        return true;
    }();
    (void)done;
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
