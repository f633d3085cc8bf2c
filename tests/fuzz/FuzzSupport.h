#pragma once

// Shared by every fuzz target: a check that stops the run with a message (libFuzzer and the
// replay test both see the abort), and a log that formats every line but keeps none, so the
// diagnostic formatting is exercised without flooding the output.

#include "Log.h"
#include "Utf8.h"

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

/// What the inspector writes as JSON is UTF-8 throughout, and shows nothing a terminal or a
/// reader would take as a control: C0 and C1 controls, DEL, the line and paragraph separators
/// and the explicit bidi formats all come escaped.
inline bool isEscapedJsonText(std::string_view json) {
    const auto* p = reinterpret_cast<const unsigned char*>(json.data());
    const auto* end = p + json.size();
    while (p < end) {
        char32_t code = 0;
        const std::size_t length = Utf8::sequenceAt(p, end, &code);
        if (length == 0 || code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0x2028 ||
            code == 0x2029 || (code >= 0x202a && code <= 0x202e) ||
            (code >= 0x2066 && code <= 0x2069))
            return false;
        p += length;
    }
    return true;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
