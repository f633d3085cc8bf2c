#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

/// The main ("UI") thread's run loop. The plain implementation runs tasks when drained
/// explicitly (tests) or from run(); the Qt user interface installs its own at start-up.
/// post() may be called from any thread; everything else belongs to the loop's thread.
class RunLoop {
public:
    using Clock = std::chrono::steady_clock;
    using TimerId = std::uint64_t;
    using Task = std::function<void()>;

    virtual ~RunLoop() = default;

    /// The process's main run loop. A plain loop bound to the first thread that asks,
    /// unless one was installed.
    static RunLoop& main();
    /// Installs the main loop (the UI does this once at start; tests may install a fresh plain
    /// loop between cases). The caller's thread becomes the loop's thread.
    static void setMain(std::unique_ptr<RunLoop> loop);
    /// Runs a task and logs what it throws instead of passing it on, so that one failing task
    /// never ends a loop. Every loop runs its tasks and timers through this.
    static void runGuarded(const Task& task);

    /// Queues a task to run on the loop's thread, in order. Thread-safe.
    virtual void post(Task task) = 0;
    /// Calls fn after interval, and every interval after that when repeats is set.
    virtual TimerId addTimer(Clock::duration interval, bool repeats, Task fn) = 0;
    virtual void cancelTimer(TimerId id) = 0;
    /// Runs posted tasks and due timers on the calling (loop) thread until condition() holds.
    /// A UI loop keeps painting but delivers no user input while it waits.
    virtual void waitFor(const std::function<bool()>& condition) = 0;
    /// True when called on the loop's thread.
    virtual bool isLoopThread() const = 0;
};
