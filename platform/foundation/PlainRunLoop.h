#pragma once

#include "RunLoop.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

/// A run loop without a toolkit. Tests drive it deterministically: drain() runs what is
/// ready, advanceBy() moves its own clock and fires due timers, so no test sleeps.
/// With useRealClock(true) (tools, the server) timers follow the steady clock instead.
class PlainRunLoop final : public RunLoop {
  public:
    PlainRunLoop();

    void post(Task task) override;
    TimerId addTimer(Clock::duration interval, bool repeats, Task fn) override;
    void cancelTimer(TimerId id) override;
    bool waitFor(const std::function<bool()>& condition) override;
    bool isLoopThread() const override;

    /// Runs every task posted so far, and tasks those post, until none is left.
    /// Returns how many ran.
    std::size_t drain();
    /// Moves the loop's clock forward, firing due timers in time order and draining tasks.
    void advanceBy(Clock::duration d);
    /// Current time as the loop sees it.
    Clock::time_point now() const;
    void useRealClock(bool real);
    /// Makes the calling thread the loop's thread (RunLoop::setMain does this).
    void bindToCurrentThread();

  private:
    struct Timer {
        Clock::time_point due;
        Clock::duration interval;
        bool repeats;
        Task fn;
    };
    bool runOneDueTimer(Clock::time_point upTo);

    /// First in, first out, in a ring that keeps its storage: once it has grown to the
    /// largest backlog, posting allocates nothing (audio buffers are handed on by posts).
    class TaskQueue {
      public:
        bool empty() const { return count_ == 0; }
        void push(Task task);
        Task pop();

      private:
        std::vector<Task> ring_;
        std::size_t head_ = 0;
        std::size_t count_ = 0;
    };

    std::thread::id thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    TaskQueue tasks_;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimer_ = 1;
    bool realClock_ = false;
    Clock::time_point virtualNow_;
};
