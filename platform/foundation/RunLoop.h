#pragma once

#include <atomic>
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
    /// Runs posted tasks and due timers on the calling (loop) thread until condition() holds,
    /// or until the wait is given up (giveUpWaits). Returns false when it was given up: the
    /// condition may not hold then, and the caller abandons what it waited for. A UI loop keeps
    /// painting while it waits; input made meanwhile is dropped, never delivered later, except
    /// that Escape, the loading sheet's Cancel and the window's close give the wait up.
    virtual bool waitFor(const std::function<bool()>& condition) = 0;
    /// True when called on the loop's thread.
    virtual bool isLoopThread() const = 0;

    /// Gives up every wait under way on the loop's thread, nested ones included: each returns
    /// false. A wait that starts later is not affected. Thread-safe.
    void giveUpWaits();
    /// From now on every wait is given up, those under way and those that start later: the
    /// application is ending and waits for nothing. Thread-safe.
    void giveUpAllWaits();
    bool givingUpAllWaits() const { return endingWaits_.load(); }
    /// True while a wait is under way on the loop's thread.
    bool isWaiting() const { return waitDepth_.load() > 0; }

  protected:
    /// Held by an implementation for the length of one wait.
    class WaitScope {
      public:
        explicit WaitScope(RunLoop& loop) : loop_(loop), since_(loop.giveUps_.load()) {
            loop_.waitDepth_.fetch_add(1);
        }
        ~WaitScope() { loop_.waitDepth_.fetch_sub(1); }
        WaitScope(const WaitScope&) = delete;
        WaitScope& operator=(const WaitScope&) = delete;
        /// Whether this wait has been given up.
        bool givenUp() const {
            return loop_.endingWaits_.load() || loop_.giveUps_.load() != since_;
        }

      private:
        RunLoop& loop_;
        std::uint64_t since_;
    };

  private:
    std::atomic<std::uint64_t> giveUps_{0};
    std::atomic<bool> endingWaits_{false};
    std::atomic<int> waitDepth_{0};
};
