#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

/// The access log's lines on their way to a descriptor (standard error as shipped).
///
/// A request thread appends a line to a buffer of its own thread, lock-free and without a
/// system call; a writer thread of the log collects every thread's lines and writes them in
/// batches. Each thread's buffer is bounded: when the output is slower than the lines come (a
/// pipe nobody reads), the lines that do not fit are dropped and counted, and the count is
/// written into the log as soon as the output takes lines again. A request never waits for the
/// output.
class AccessLog {
  public:
    inline static constexpr std::size_t kDefaultBufferBytes = 256 * 1024;

    /// Lines to fd; each thread that logs holds at most bufferBytes of them (rounded up to a
    /// power of two, at least 4 KiB). The descriptor stays the caller's.
    explicit AccessLog(int fd = 2, std::size_t bufferBytes = kDefaultBufferBytes);
    /// Writes out what was appended, waiting for the output at most the drain time-out.
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    /// Appends one line; a newline is added. false, counting the line as dropped, when this
    /// thread's buffer has no room for it. Safe from any thread; never blocks.
    bool append(std::string_view line);
    /// Writes out every line appended before the call. false when the output did not take them
    /// within the time-out (they stay queued, or are dropped once the log is closing).
    bool flush(std::chrono::milliseconds timeout);

    /// Lines dropped since the start.
    std::uint64_t dropped() const;

    /// How long the destructor waits for an output that takes nothing.
    void setDrainTimeout(std::chrono::milliseconds timeout) { drainTimeout_ = timeout; }

  private:
    struct Ring;
    struct Local;

    Ring& localRing();
    void wakeWriter();
    void writerLoop();
    /// Moves every thread's lines into the batch; whether there were any.
    bool collect(std::string& batch);
    /// Writes the batch; false when the output took nothing before `until`, or is gone.
    bool writeOut(std::string& batch, std::chrono::steady_clock::time_point until);
    bool writeSome(const char* data, std::size_t size, std::size_t& done);
    void noteDropped(std::string& batch);

    const std::uint64_t id_;
    const int fd_;
    int out_ = -1; ///< a non-blocking description of the same pipe, when fd_ is one
    bool socket_ = false;
    bool sharedPipe_ = false; ///< a pipe that could not be opened again: written a bit at a time
    bool broken_ = false;     ///< the reader went away: nothing more can be written
    const std::size_t capacity_;
    std::chrono::milliseconds drainTimeout_{2000};

    mutable std::mutex ringsMutex_; ///< a thread takes it once, when it logs for the first time
    std::vector<std::shared_ptr<Ring>> rings_;

    // Wake-up of an idle writer without a lock on the appending side.
    std::atomic<bool> writerIdle_{false};
    std::atomic<std::uint32_t> wakeups_{0};

    std::mutex controlMutex_; ///< between the writer and flush() or the destructor
    std::condition_variable control_;
    bool stopping_ = false;
    std::uint64_t flushRequested_ = 0, flushDone_ = 0;
    bool flushFailed_ = false;

    /// Drops not counted in a ring: lines the output never took, and those of rings let go.
    std::atomic<std::uint64_t> droppedUnwritten_{0};
    std::uint64_t droppedNoted_ = 0; ///< writer only
    std::thread writer_;
};
