#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

/// The log sink, writing one line per call to standard error. Two kinds of line go through it:
///  - diagnostics (QLOG): the field-by-field trace of the protocol and the screens. Off unless
///    a program turns them on (the app with QUILLORAS_DEBUG=1, quilloras-cli with --verbose).
///    QLOG checks the switch before it evaluates its arguments, so while off it costs one
///    relaxed atomic load and no formatting.
///  - errors and the one line per request (QLOG_ERROR, QLOG_INFO): always written.
namespace Log {

namespace detail {
extern std::atomic<bool> enabled;
}

/// Whether diagnostics are written. Inline: readers check it once per field, so a disabled
/// trace must not cost a call.
inline bool enabled() noexcept {
    return detail::enabled.load(std::memory_order_relaxed);
}
void setEnabled(bool on) noexcept;
/// Turns diagnostics on when the environment variable `name` is set to a value other than
/// empty or "0"; leaves the switch as it is otherwise.
void enableFromEnvironment(const char* name) noexcept;

/// Replaces where lines go (tests capture them); an empty function restores standard error.
/// The line is handed over without its trailing newline.
void setSink(std::function<void(std::string_view line)> sink);

/// The line as write() passes it on: e-mail addresses (also as "%40") replaced by <redacted>,
/// and control characters but the tab, C1 controls, explicit bidirectional formats and bytes
/// that are not UTF-8 written as escapes ("\n", "\x1b", "\u009b", "\u202e"). Every line goes
/// through it, so nothing a server sends can drive the terminal the log is read on.
std::string clean(std::string_view line);

/// Formats printf-style, cleans the line (see clean) and hands it to the sink. Prefer QLOG,
/// which skips this when off.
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

/// A diagnostic line: written only while diagnostics are on.
#define QLOG(...)                                                                                  \
    do {                                                                                           \
        if (::Log::enabled())                                                                      \
            ::Log::write(__VA_ARGS__);                                                             \
    } while (0)

/// Something went wrong that whoever runs the program should see: always written.
#define QLOG_ERROR(...) ::Log::write(__VA_ARGS__)

/// A line that is always written but is no error: one per exchange with the server.
#define QLOG_INFO(...) ::Log::write(__VA_ARGS__)
