#include "AccessLog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<std::uint64_t> nextLogId{1};

std::size_t roundedCapacity(std::size_t bytes) {
    std::size_t c = 4096;
    while (c < bytes && c < (std::size_t{1} << 40))
        c <<= 1;
    return c;
}

std::uint64_t linesIn(const char* data, std::size_t size) {
    return static_cast<std::uint64_t>(std::count(data, data + size, '\n'));
}

// The writer's pause after a batch, so that a busy server's lines go out a batch at a time
// rather than one system call each. The first line after a quiet spell goes out at once: the
// writer is woken for it.
constexpr auto kBatchInterval = std::chrono::milliseconds(1);
// How long one wait for a blocked output lasts before the writer looks whether it must stop.
constexpr int kPollSliceMs = 100;

} // namespace

/// One thread's lines: a ring of bytes with one writer (that thread) and one reader (the log's
/// writer thread). Only whole lines are published.
struct AccessLog::Ring {
    explicit Ring(std::size_t capacity) : data(new char[capacity]), size(capacity) {}

    std::unique_ptr<char[]> data;
    const std::size_t size;
    alignas(64) std::atomic<std::uint64_t> head{0}; ///< bytes ever appended
    std::uint64_t tailSeen = 0;                     ///< the appending thread's copy of tail
    std::atomic<std::uint64_t> dropped{0};
    alignas(64) std::atomic<std::uint64_t> tail{0}; ///< bytes ever taken by the writer
    std::atomic<bool> orphaned{false};              ///< its thread has ended
};

/// The ring of the calling thread, for the log it was made for.
struct AccessLog::Local {
    std::uint64_t logId = 0;
    std::shared_ptr<Ring> ring;
    ~Local() {
        if (ring)
            ring->orphaned.store(true, std::memory_order_release);
    }
};

AccessLog::AccessLog(int fd, std::size_t bufferBytes)
    : id_(nextLogId.fetch_add(1)), fd_(fd), capacity_(roundedCapacity(bufferBytes)) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
        if (S_ISSOCK(st.st_mode)) {
            // send() can be told not to wait without changing the descriptor others share.
            socket_ = true;
        } else if (S_ISFIFO(st.st_mode)) {
            // A description of our own of the same pipe, so that not waiting for it changes
            // nothing for the other holders of the descriptor.
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            out_ = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            sharedPipe_ = out_ < 0;
        }
    }
    writer_ = std::thread([this] { writerLoop(); });
}

AccessLog::~AccessLog() {
    {
        std::lock_guard lock(controlMutex_);
        stopping_ = true;
    }
    wakeWriter();
    control_.notify_all();
    writer_.join();
    if (out_ >= 0)
        ::close(out_);
}

AccessLog::Ring& AccessLog::localRing() {
    static thread_local Local local;
    if (local.logId != id_ || !local.ring) {
        if (local.ring)
            local.ring->orphaned.store(true, std::memory_order_release);
        auto ring = std::make_shared<Ring>(capacity_);
        {
            // Once in a thread's life with this log.
            std::lock_guard lock(ringsMutex_);
            rings_.push_back(ring);
        }
        local.ring = std::move(ring);
        local.logId = id_;
    }
    return *local.ring;
}

bool AccessLog::append(std::string_view line) {
    Ring& r = localRing();
    const std::size_t need = line.size() + 1;
    const std::uint64_t head = r.head.load(std::memory_order_relaxed);
    if (need > r.size - (head - r.tailSeen)) {
        r.tailSeen = r.tail.load(std::memory_order_acquire);
        if (need > r.size - (head - r.tailSeen)) {
            r.dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    }
    const std::size_t at = static_cast<std::size_t>(head % r.size);
    const std::size_t first = std::min(line.size(), r.size - at);
    std::memcpy(r.data.get() + at, line.data(), first);
    std::memcpy(r.data.get(), line.data() + first, line.size() - first);
    r.data[(at + line.size()) % r.size] = '\n';
    r.head.store(head + need, std::memory_order_release);
    // Pairs with the writer's fence between saying it is idle and looking for lines: either it
    // sees this line, or this thread sees it idle and wakes it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (writerIdle_.load(std::memory_order_relaxed) && writerIdle_.exchange(false))
        wakeWriter();
    return true;
}

void AccessLog::wakeWriter() {
    writerIdle_.store(false, std::memory_order_relaxed);
    wakeups_.fetch_add(1, std::memory_order_release);
    wakeups_.notify_one();
}

bool AccessLog::flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(controlMutex_);
    const std::uint64_t target = ++flushRequested_;
    wakeWriter();
    control_.notify_all();
    const bool done = control_.wait_for(lock, timeout, [&] { return flushDone_ >= target; });
    return done && !flushFailed_;
}

std::uint64_t AccessLog::dropped() const {
    std::uint64_t n = droppedUnwritten_.load(std::memory_order_relaxed);
    std::lock_guard lock(ringsMutex_);
    for (const auto& r : rings_)
        n += r->dropped.load(std::memory_order_relaxed);
    return n;
}

bool AccessLog::collect(std::string& batch) {
    std::vector<std::shared_ptr<Ring>> rings;
    {
        std::lock_guard lock(ringsMutex_);
        // The rings of ended threads go once emptied; their drops are kept in the count.
        for (auto it = rings_.begin(); it != rings_.end();) {
            Ring& r = **it;
            if (r.orphaned.load(std::memory_order_acquire) &&
                r.head.load(std::memory_order_acquire) == r.tail.load(std::memory_order_relaxed)) {
                droppedUnwritten_.fetch_add(r.dropped.load(), std::memory_order_relaxed);
                it = rings_.erase(it);
            } else {
                ++it;
            }
        }
        rings = rings_;
    }
    bool any = false;
    for (const auto& ring : rings) {
        Ring& r = *ring;
        const std::uint64_t head = r.head.load(std::memory_order_acquire);
        const std::uint64_t tail = r.tail.load(std::memory_order_relaxed);
        if (head == tail)
            continue;
        any = true;
        const std::size_t at = static_cast<std::size_t>(tail % r.size);
        const std::size_t n = static_cast<std::size_t>(head - tail);
        const std::size_t first = std::min(n, r.size - at);
        batch.append(r.data.get() + at, first);
        batch.append(r.data.get(), n - first);
        r.tail.store(head, std::memory_order_release);
    }
    return any;
}

void AccessLog::noteDropped(std::string& batch) {
    const std::uint64_t total = dropped();
    if (total <= droppedNoted_)
        return;
    char note[160];
    std::snprintf(note, sizeof note,
                  "quilloras-content-server: access log: %llu lines dropped, its output did not "
                  "take them fast enough\n",
                  static_cast<unsigned long long>(total - droppedNoted_));
    batch += note;
    droppedNoted_ = total;
}

bool AccessLog::writeSome(const char* data, std::size_t size, std::size_t& done) {
    for (;;) {
        ssize_t n;
        if (socket_)
            n = ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        else if (out_ >= 0)
            n = ::write(out_, data, size);
        else
            n = ::write(fd_, data, size);
        if (n >= 0) {
            done = static_cast<std::size_t>(n);
            return n > 0;
        }
        if (errno == EINTR)
            continue;
        if (errno == ENOTSOCK && socket_) {
            socket_ = false;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            broken_ = true;
        return false;
    }
}

bool AccessLog::writeOut(std::string& batch, std::chrono::steady_clock::time_point until) {
    std::size_t off = 0;
    while (off < batch.size() && !broken_) {
        std::size_t n = 0;
        // A pipe that could not be opened on its own is written a pipe buffer at a time, each
        // after poll() said there is room, so no write waits for a reader.
        if (sharedPipe_) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) &&
                writeSome(batch.data() + off, std::min<std::size_t>(batch.size() - off, PIPE_BUF),
                          n)) {
                off += n;
                continue;
            }
            if (p.revents & (POLLERR | POLLHUP))
                broken_ = true;
        } else if (writeSome(batch.data() + off, batch.size() - off, n)) {
            off += n;
            continue;
        }
        if (broken_)
            break;
        // The output takes nothing now: wait for room, a slice at a time.
        auto now = std::chrono::steady_clock::now();
        if (until == std::chrono::steady_clock::time_point::max()) {
            std::lock_guard lock(controlMutex_);
            if (stopping_)
                until = now + drainTimeout_;
        }
        if (now >= until)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        pollfd p{out_ >= 0 ? out_ : fd_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count() + 1, kPollSliceMs)));
    }
    if (off == batch.size()) {
        batch.clear();
        return true;
    }
    // Given up on: a reader that went away, or an output still full when the log closes.
    droppedUnwritten_.fetch_add(linesIn(batch.data() + off, batch.size() - off),
                                std::memory_order_relaxed);
    batch.clear();
    return false;
}

void AccessLog::writerLoop() {
    std::string batch;
    for (;;) {
        std::uint64_t flushTarget;
        bool stopping;
        {
            std::lock_guard lock(controlMutex_);
            flushTarget = flushRequested_;
            stopping = stopping_;
        }
        const std::uint32_t seen = wakeups_.load(std::memory_order_acquire);
        const bool any = collect(batch);
        if (!broken_)
            noteDropped(batch);
        bool ok = true;
        if (!batch.empty())
            ok = writeOut(batch, stopping ? std::chrono::steady_clock::now() + drainTimeout_
                                          : std::chrono::steady_clock::time_point::max());
        if (broken_) {
            // Nothing can be written any more; the lines go on being counted as dropped.
            ok = false;
        }
        {
            std::lock_guard lock(controlMutex_);
            if (flushTarget > flushDone_) {
                flushDone_ = flushTarget;
                flushFailed_ = !ok;
                control_.notify_all();
            }
        }
        if (stopping && (!any || !ok))
            return;
        if (any) {
            std::unique_lock lock(controlMutex_);
            control_.wait_for(lock, kBatchInterval,
                              [&] { return stopping_ || flushRequested_ > flushTarget; });
            continue;
        }
        writerIdle_.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        bool pending = false;
        {
            std::lock_guard lock(ringsMutex_);
            for (const auto& r : rings_)
                pending = pending || r->head.load(std::memory_order_acquire) !=
                                         r->tail.load(std::memory_order_relaxed);
        }
        {
            std::lock_guard lock(controlMutex_);
            pending = pending || stopping_ || flushRequested_ > flushDone_;
        }
        if (!pending)
            wakeups_.wait(seen, std::memory_order_acquire);
        writerIdle_.store(false, std::memory_order_relaxed);
    }
}
