#include "QtRunLoop.h"

#include "Log.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <utility>

QtRunLoop::QtRunLoop() : receiver_(new QObject) {
    // The receiver lives on the constructing thread; queued calls to it run there.
    Q_ASSERT(QCoreApplication::instance() == nullptr ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
    // Both queues at working size from the start: one takes posts while the other is being
    // delivered, so no post or delivery grows either.
    posted_.reserve(kQueueSize);
    spare_.reserve(4);
    spare_.emplace_back().reserve(kQueueSize);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ >= 0) {
        wakeNotifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, receiver_.data());
        QObject::connect(wakeNotifier_, &QSocketNotifier::activated, receiver_.data(),
                         [this] { deliverPosted(); });
    } else {
        QLOG_ERROR("run loop: no eventfd; tasks go through Qt's event queue");
    }
}

QtRunLoop::~QtRunLoop() {
    for (auto& [id, timer] : timers_)
        delete timer;
    delete receiver_.data(); // and the notifier with it
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void QtRunLoop::install() {
    RunLoop::setMain(std::make_unique<QtRunLoop>());
}

void QtRunLoop::post(Task task) {
    if (wakeFd_ < 0) {
        // invokeMethod with a functor is thread-safe; the call is queued on the receiver's
        // thread.
        QMetaObject::invokeMethod(receiver_.data(), std::move(task), Qt::QueuedConnection);
        return;
    }
    bool wake;
    {
        std::lock_guard lock(postedMutex_);
        wake = posted_.empty();
        posted_.push_back(std::move(task));
    }
    // One wake-up per batch: the UI thread takes every task that is waiting when it wakes.
    if (wake) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
}

void QtRunLoop::deliverPosted() {
    std::uint64_t count;
    [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
    std::vector<Task> batch;
    if (!spare_.empty()) {
        batch = std::move(spare_.back());
        spare_.pop_back();
    }
    {
        std::lock_guard lock(postedMutex_);
        batch.swap(posted_);
    }
    for (Task& task : batch)
        runGuarded(task);
    batch.clear();
    spare_.push_back(std::move(batch));
}

RunLoop::TimerId QtRunLoop::addTimer(Clock::duration interval, bool repeats, Task fn) {
    const TimerId id = nextTimer_++;
    auto* timer = new QTimer(receiver_.data());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeats);
    timer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(interval));
    timers_[id] = timer;
    QObject::connect(timer, &QTimer::timeout, receiver_.data(), [this, id, repeats, fn] {
        if (!repeats) {
            // Forget the timer before running, so the task may add or cancel timers freely.
            auto it = timers_.find(id);
            if (it != timers_.end()) {
                it->second->deleteLater();
                timers_.erase(it);
            }
        }
        fn();
    });
    timer->start();
    return id;
}

void QtRunLoop::cancelTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    it->second->stop();
    it->second->deleteLater(); // may be the timer whose task is running now
    timers_.erase(it);
}

void QtRunLoop::waitFor(const std::function<bool()>& condition) {
    // The condition may be made true by a worker without posting anything; a short wake-up
    // timer bounds how long the loop sleeps before looking again.
    QTimer wake;
    wake.setInterval(5);
    wake.start();
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    // Input that arrived meanwhile was set aside by the platform. Under the GLib dispatcher the
    // window system's source only looks at it again when woken, which would otherwise wait for
    // the next event from the display: a tap made during a request would hang until the mouse
    // moves.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

bool QtRunLoop::isLoopThread() const {
    return receiver_ && QThread::currentThread() == receiver_->thread();
}
