#include "Log.h"
#include "Hex.h"
#include "Utf8.h"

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

/// Bytes of an address's local part. '/', '=', '?' and '&' are left out although an address
/// may hold them, so that "?to=ann@x" in a URL loses the address and keeps the parameter.
bool isLocalPartByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr(".!#$%'*+^_`{}~-", c) != nullptr) || c >= 0x80;
}

bool isDomainByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c >= 0x80;
}

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    out += prefix;
    Hex::append(out, value, digits);
}

/// Whether the line needs cleanLine at all: most do not, and are passed on untouched.
bool needsCleaning(std::string_view line) {
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f || c >= 0x80 || c == '@' || c == '%')
            return true;
    }
    return false;
}

/// The line as it may reach a terminal and a log file: e-mail addresses (also written with
/// "%40") become <redacted>; control characters (but the tab), the C1 controls, the explicit
/// bidirectional formats and bytes that are not UTF-8 are written as escapes (\n, \x1b,
/// \u009b, \u202e), so text from a server can neither drive the terminal (set its title,
/// fill the clipboard) nor forge or reorder lines.
std::string cleanLine(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 16);
    const auto* begin = reinterpret_cast<const unsigned char*>(line.data());
    const auto* end = begin + line.size();
    for (const unsigned char* p = begin; p < end;) {
        const unsigned char c = *p;
        const std::size_t at = c == '@'                                                   ? 1
                               : (c == '%' && end - p >= 3 && p[1] == '4' && p[2] == '0') ? 3
                                                                                          : 0;
        if (at != 0) {
            // The local part is already in `out`: take it back if there is a domain after.
            std::size_t local = 0;
            while (local < out.size() &&
                   isLocalPartByte(static_cast<unsigned char>(out[out.size() - 1 - local])))
                ++local;
            const unsigned char* domain = p + at;
            while (domain < end && isDomainByte(*domain))
                ++domain;
            if (local > 0 && domain > p + at) {
                out.resize(out.size() - local);
                out += "<redacted>";
                p = domain;
                continue;
            }
        }
        if (c < 0x20 || c == 0x7f) {
            if (c == '\t')
                out.push_back('\t');
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else
                appendHex(out, "\\x", c, 2);
            ++p;
            continue;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++p;
            continue;
        }
        char32_t code = 0;
        const std::size_t length = Utf8::sequenceAt(p, end, &code);
        if (length == 0) {
            appendHex(out, "\\x", c, 2);
            ++p;
        } else if ((code >= 0x80 && code < 0xa0) || (code >= 0x202a && code <= 0x202e) ||
                   (code >= 0x2066 && code <= 0x2069)) {
            appendHex(out, "\\u", code, 4);
            p += length;
        } else {
            out.append(reinterpret_cast<const char*>(p), length);
            p += length;
        }
    }
    return out;
}

} // namespace

namespace Log {

std::string clean(std::string_view line) {
    return needsCleaning(line) ? cleanLine(line) : std::string(line);
}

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
    std::string cleaned;
    if (needsCleaning(text)) {
        cleaned = cleanLine(text);
        text = cleaned;
    }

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
