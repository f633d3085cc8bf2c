#include "PlainRunLoop.h"

namespace {

// A repeating timer with no interval would fire forever within one advance; keep a floor.
constexpr RunLoop::Clock::duration kMinimumRepeatInterval = std::chrono::milliseconds(1);

// While waiting without anything due, check the condition this often even if nobody posts:
// some callers flip a flag from another thread without waking the loop.
constexpr RunLoop::Clock::duration kIdleRecheck = std::chrono::milliseconds(20);

} // namespace

PlainRunLoop::PlainRunLoop() : thread_(std::this_thread::get_id()), virtualNow_(Clock::now()) {}

void PlainRunLoop::bindToCurrentThread() {
    std::lock_guard lock(mutex_);
    thread_ = std::this_thread::get_id();
}

bool PlainRunLoop::isLoopThread() const {
    std::lock_guard lock(mutex_);
    return thread_ == std::this_thread::get_id();
}

void PlainRunLoop::TaskQueue::push(Task task) {
    if (count_ == ring_.size()) {
        std::vector<Task> grown(ring_.empty() ? 64 : ring_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i)
            grown[i] = std::move(ring_[(head_ + i) % ring_.size()]);
        ring_ = std::move(grown);
        head_ = 0;
    }
    ring_[(head_ + count_) % ring_.size()] = std::move(task);
    ++count_;
}

RunLoop::Task PlainRunLoop::TaskQueue::pop() {
    Task task = std::move(ring_[head_]);
    ring_[head_] = nullptr;
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return task;
}

void PlainRunLoop::post(Task task) {
    if (!task)
        return;
    {
        std::lock_guard lock(mutex_);
        tasks_.push(std::move(task));
    }
    wake_.notify_all();
}

RunLoop::TimerId PlainRunLoop::addTimer(Clock::duration interval, bool repeats, Task fn) {
    if (interval < Clock::duration::zero())
        interval = Clock::duration::zero();
    if (repeats && interval < kMinimumRepeatInterval)
        interval = kMinimumRepeatInterval;
    TimerId id;
    {
        std::lock_guard lock(mutex_);
        id = nextTimer_++;
        Clock::time_point current = realClock_ ? Clock::now() : virtualNow_;
        timers_.emplace(id, Timer{current + interval, interval, repeats, std::move(fn)});
    }
    // A waiting loop may have to wake earlier for this timer.
    wake_.notify_all();
    return id;
}

void PlainRunLoop::cancelTimer(TimerId id) {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

PlainRunLoop::Clock::time_point PlainRunLoop::now() const {
    std::lock_guard lock(mutex_);
    return realClock_ ? Clock::now() : virtualNow_;
}

void PlainRunLoop::useRealClock(bool real) {
    {
        std::lock_guard lock(mutex_);
        if (realClock_ == real)
            return;
        // Keep pending timers at the same distance from "now" on the new clock.
        Clock::time_point from = realClock_ ? Clock::now() : virtualNow_;
        Clock::time_point to = Clock::now();
        if (!real)
            virtualNow_ = to;
        for (auto& [id, timer] : timers_)
            timer.due = to + (timer.due - from);
        realClock_ = real;
    }
    wake_.notify_all();
}

bool PlainRunLoop::runOneDueTimer(Clock::time_point upTo) {
    Task fn;
    {
        std::lock_guard lock(mutex_);
        auto earliest = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            // Ties go to the timer added first (lower id), since the map is ordered by id.
            if (it->second.due <= upTo &&
                (earliest == timers_.end() || it->second.due < earliest->second.due))
                earliest = it;
        }
        if (earliest == timers_.end())
            return false;
        Timer& timer = earliest->second;
        if (!realClock_ && timer.due > virtualNow_)
            virtualNow_ = timer.due;
        if (timer.repeats) {
            fn = timer.fn;
            timer.due += timer.interval;
            // A real-clock loop that fell far behind fires once, not once per missed interval.
            if (realClock_ && timer.due <= upTo)
                timer.due = upTo + timer.interval;
        } else {
            fn = std::move(timer.fn);
            timers_.erase(earliest);
        }
    }
    if (fn)
        runGuarded(fn);
    return true;
}

std::size_t PlainRunLoop::drain() {
    std::size_t ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (!tasks_.empty()) {
                task = tasks_.pop();
            }
        }
        if (task) {
            runGuarded(task);
            ++ran;
            continue;
        }
        if (runOneDueTimer(now())) {
            ++ran;
            continue;
        }
        return ran;
    }
}

void PlainRunLoop::advanceBy(Clock::duration d) {
    if (d < Clock::duration::zero())
        d = Clock::duration::zero();
    bool real;
    Clock::time_point target;
    {
        std::lock_guard lock(mutex_);
        real = realClock_;
        target = (real ? Clock::now() : virtualNow_) + d;
    }
    if (real) {
        // On the steady clock, advancing means running the loop for that long.
        waitFor([target] { return Clock::now() >= target; });
        return;
    }
    drain();
    while (runOneDueTimer(target))
        drain();
    {
        std::lock_guard lock(mutex_);
        if (virtualNow_ < target)
            virtualNow_ = target;
    }
    drain();
}

bool PlainRunLoop::waitFor(const std::function<bool()>& condition) {
    const WaitScope scope(*this);
    while (!condition()) {
        if (scope.givenUp())
            return false;
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (!tasks_.empty()) {
                task = tasks_.pop();
            }
        }
        if (task) {
            runGuarded(task);
            continue;
        }
        if (runOneDueTimer(now()))
            continue;

        std::unique_lock lock(mutex_);
        if (!tasks_.empty())
            continue;
        Clock::time_point deadline = Clock::now() + kIdleRecheck;
        if (realClock_) {
            for (const auto& [id, timer] : timers_)
                if (timer.due < deadline)
                    deadline = timer.due;
        }
        // Woken by post(), addTimer(), a clock switch, or the deadline. On the virtual clock
        // timers only move with advanceBy(), so they never shorten the wait.
        wake_.wait_until(lock, deadline);
    }
    return true;
}
