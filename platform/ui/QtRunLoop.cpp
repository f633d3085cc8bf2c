#include "QtRunLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>

QtRunLoop::QtRunLoop() : receiver_(new QObject) {
    // The receiver lives on the constructing thread; queued calls to it run there.
    Q_ASSERT(QCoreApplication::instance() == nullptr ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
}

QtRunLoop::~QtRunLoop() {
    for (auto& [id, timer] : timers_)
        delete timer;
    delete receiver_.data();
}

void QtRunLoop::install() {
    RunLoop::setMain(std::make_unique<QtRunLoop>());
}

void QtRunLoop::post(Task task) {
    // invokeMethod with a functor is thread-safe; the call is queued on the receiver's thread.
    QMetaObject::invokeMethod(receiver_.data(), std::move(task), Qt::QueuedConnection);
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
