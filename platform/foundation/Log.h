#pragma once

#include <atomic>
#include <functional>
#include <string_view>

/// The diagnostic log sink. On by default, writing one line per call to standard error.
/// QLOG checks the switch before it evaluates its arguments, so a disabled sink costs one
/// relaxed atomic load and no formatting.
namespace Log {

namespace detail {
extern std::atomic<bool> enabled;
}

/// Inline: readers check it once per field, so a disabled sink must not cost a call.
inline bool enabled() noexcept {
    return detail::enabled.load(std::memory_order_relaxed);
}
void setEnabled(bool on) noexcept;

/// Replaces where lines go (tests capture them); an empty function restores standard error.
/// The line is handed over without its trailing newline.
void setSink(std::function<void(std::string_view line)> sink);

/// Formats printf-style and hands the line to the sink. Prefer QLOG, which skips this when off.
void write(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// While a Batch is alive on a thread, the lines that thread writes to standard error are
/// gathered and written together when the outermost Batch ends, or whenever 64 KB are pending:
/// a reply of thousands of fields then costs a few writes instead of one system call per line.
/// Lines keep their order. A sink set with setSink still gets every line at once. A process
/// that dies inside a Batch loses at most the lines still pending.
class Batch {
  public:
    Batch() noexcept;
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
};

} // namespace Log

#define QLOG(...)                                                                                  \
    do {                                                                                           \
        if (::Log::enabled())                                                                      \
            ::Log::write(__VA_ARGS__);                                                             \
    } while (0)
