#include "Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::atomic<bool> gEnabled{true};
std::mutex gSinkMutex;
// Shared so that a line in flight keeps its sink alive while another thread replaces it.
std::shared_ptr<const std::function<void(std::string_view)>> gSink;

void writeToStandardError(std::string_view line) {
    std::string out(line);
    out.push_back('\n');
    // One write per line so lines from several threads do not interleave.
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

} // namespace

namespace Log {

bool enabled() noexcept {
    return gEnabled.load(std::memory_order_relaxed);
}

void setEnabled(bool on) noexcept {
    gEnabled.store(on, std::memory_order_relaxed);
}

void setSink(std::function<void(std::string_view line)> sink) {
    std::shared_ptr<const std::function<void(std::string_view)>> replacement;
    if (sink)
        replacement =
            std::make_shared<const std::function<void(std::string_view)>>(std::move(sink));
    std::lock_guard lock(gSinkMutex);
    gSink = std::move(replacement);
}

void write(const char* format, ...) {
    char small[512];
    std::string line;

    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int needed = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (needed < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(needed) < sizeof small) {
        line.assign(small, static_cast<std::size_t>(needed));
    } else {
        line.resize(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(line.data(), line.size(), format, again);
        line.resize(static_cast<std::size_t>(needed));
    }
    va_end(again);

    // Callers may end their format with a newline (the audio errors do); the sink adds its own.
    if (!line.empty() && line.back() == '\n')
        line.pop_back();

    std::shared_ptr<const std::function<void(std::string_view)>> sink;
    {
        std::lock_guard lock(gSinkMutex);
        sink = gSink;
    }
    if (sink)
        (*sink)(line);
    else
        writeToStandardError(line);
}

} // namespace Log
