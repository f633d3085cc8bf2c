/*
 * Runs queued functions one after another on a single worker thread that lives as long as the
 * queue. Adding appends under the mutex and notifies; the worker takes the front entry and runs it
 * unlocked. The worker and the waiting callers share one condition variable, so each change
 * notifies all of them.
 */
#include "OperationQueue.h"

#include "Log.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

struct OperationQueue::Impl {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> pending;
    // True from taking an operation until it has ended. Without it a waiter would see an empty
    // queue while the last operation still runs.
    bool running = false;
    bool stopping = false;
    std::thread worker;

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !pending.empty(); });
            if (pending.empty())
                return; // stopping, and everything queued has run
            auto operation = std::move(pending.front());
            pending.pop_front();
            running = true;
            // Unlocked so that an operation can add further ones to this queue.
            lock.unlock();
            try {
                if (operation)
                    operation();
            } catch (const std::exception& e) {
                QLOG_ERROR("operation threw: %s", e.what());
            } catch (...) {
                QLOG_ERROR("operation threw");
            }
            // Release what the operation captured before anyone learns it has finished.
            operation = nullptr;
            lock.lock();
            running = false;
            changed.notify_all();
        }
    }
};

OperationQueue::OperationQueue() : impl_(std::make_unique<Impl>()) {
    // The raw pointer stays valid because the destructor joins the worker before impl_ is freed.
    impl_->worker = std::thread([impl = impl_.get()] { impl->loop(); });
}

OperationQueue::~OperationQueue() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    impl_->worker.join();
}

void OperationQueue::addOperation(std::function<void()> operation) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->pending.push_back(std::move(operation));
    }
    impl_->changed.notify_all();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    // An operation waiting for its own queue would wait for itself forever.
    if (impl_->worker.get_id() == std::this_thread::get_id())
        return;
    std::unique_lock lock(impl_->mutex);
    // Operations added during the wait prolong it, since the queue must be idle.
    impl_->changed.wait(lock, [this] { return impl_->pending.empty() && !impl_->running; });
}
