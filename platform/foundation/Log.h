#pragma once

#include <functional>
#include <string_view>

/// The diagnostic log sink. On by default, writing one line per call to standard error.
/// QLOG checks the switch before it evaluates its arguments, so a disabled sink costs one
/// relaxed atomic load and no formatting.
namespace Log {

bool enabled() noexcept;
void setEnabled(bool on) noexcept;

/// Replaces where lines go (tests capture them); an empty function restores standard error.
/// The line is handed over without its trailing newline.
void setSink(std::function<void(std::string_view line)> sink);

/// Formats printf-style and hands the line to the sink. Prefer QLOG, which skips this when off.
void write(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Log

#define QLOG(...)                                                                                  \
    do {                                                                                           \
        if (::Log::enabled())                                                                      \
            ::Log::write(__VA_ARGS__);                                                             \
    } while (0)
