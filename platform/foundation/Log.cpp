#include "Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::mutex gSinkMutex;
// Shared so that a line in flight keeps its sink alive while another thread replaces it.
std::shared_ptr<const std::function<void(std::string_view)>> gSink;
// Set while gSink is; lets a batched line skip the lock when no sink is set.
std::atomic<bool> gHasSink{false};

constexpr std::size_t kBatchFlushBytes = 64 * 1024;

struct PendingLines {
    int depth = 0;
    std::string text;
};
thread_local PendingLines tPending;

void writeOut(std::string_view text) {
    // One write per line (or per batch of whole lines) so lines from several threads do not
    // interleave.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void flushPending() {
    if (!tPending.text.empty()) {
        writeOut(tPending.text);
        tPending.text.clear();
    }
}

void writeToStandardError(std::string_view line) {
    if (tPending.depth > 0) {
        tPending.text.append(line).push_back('\n');
        if (tPending.text.size() >= kBatchFlushBytes)
            flushPending();
        return;
    }
    std::string out(line);
    out.push_back('\n');
    writeOut(out);
}

} // namespace

namespace Log {

std::atomic<bool> detail::enabled{false};

void setEnabled(bool on) noexcept {
    detail::enabled.store(on, std::memory_order_relaxed);
}

void enableFromEnvironment(const char* name) noexcept {
    const char* value = std::getenv(name);
    if (value && *value && std::strcmp(value, "0") != 0)
        setEnabled(true);
}

void setSink(std::function<void(std::string_view line)> sink) {
    std::shared_ptr<const std::function<void(std::string_view)>> replacement;
    if (sink)
        replacement =
            std::make_shared<const std::function<void(std::string_view)>>(std::move(sink));
    std::lock_guard lock(gSinkMutex);
    gHasSink.store(static_cast<bool>(replacement), std::memory_order_relaxed);
    gSink = std::move(replacement);
}

Batch::Batch() noexcept {
    ++tPending.depth;
}

Batch::~Batch() {
    if (--tPending.depth == 0)
        flushPending();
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
    // Most lines fit the buffer on the stack and are passed on from there, with no allocation.
    std::string_view text;
    if (static_cast<std::size_t>(needed) < sizeof small) {
        text = std::string_view(small, static_cast<std::size_t>(needed));
    } else {
        line.resize(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(line.data(), line.size(), format, again);
        line.resize(static_cast<std::size_t>(needed));
        text = line;
    }
    va_end(again);

    // Callers may end their format with a newline (the audio errors do); the sink adds its own.
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);

    if (!gHasSink.load(std::memory_order_relaxed) && tPending.depth > 0) {
        writeToStandardError(text);
        return;
    }
    std::shared_ptr<const std::function<void(std::string_view)>> sink;
    {
        std::lock_guard lock(gSinkMutex);
        sink = gSink;
    }
    if (sink)
        (*sink)(text);
    else
        writeToStandardError(text);
}

} // namespace Log
