#include "QtRunLoop.h"

#include "Log.h"
#include "UIWindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QShortcutEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <utility>

namespace {

/// What the user does while the UI thread waits for an exchange: most of it is dropped (it was
/// meant for the screen under the loading sheet); Escape gives the wait up, the window's close
/// gives up every wait and goes on to close, and a marked widget (the sheet's Cancel) takes its
/// taps and keys.
class WaitInputFilter final : public QObject {
  public:
    WaitInputFilter(RunLoop& loop, std::uint64_t& dropped) : loop_(loop), dropped_(dropped) {}

    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Close:
            // The main window's close, by the window manager or by the program: the process
            // ends, and nothing it waits for is worth waiting for any more.
            if (qobject_cast<UIWindow*>(receiver))
                loop_.giveUpAllWaits();
            return false;
        case QEvent::Shortcut:
            if (static_cast<QShortcutEvent*>(event)->key() == QKeySequence(Qt::Key_Escape))
                loop_.giveUpWaits();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                if (receiver->isWidgetType())
                    loop_.giveUpWaits();
                return receiver->isWidgetType();
            }
            return drop(receiver, true);
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            return drop(receiver, true);
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Gesture:
        case QEvent::NativeGesture:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave:
            return drop(receiver, false);
        default:
            return false;
        }
    }

  private:
    /// Input reaches a window first and the window hands it to its widgets, where it is
    /// sorted; a widget takes it only inside a marked one. Taps and key presses dropped are
    /// counted.
    bool drop(QObject* receiver, bool count) {
        if (!receiver->isWidgetType())
            return false;
        for (auto* w = static_cast<QWidget*>(receiver); w; w = w->parentWidget())
            if (w->property(QtRunLoop::kAnswersDuringWait).toBool())
                return false;
        if (count)
            ++dropped_;
        return true;
    }

    RunLoop& loop_;
    std::uint64_t& dropped_;
};

} // namespace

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
    delete inputFilter_;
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

bool QtRunLoop::waitFor(const std::function<bool()>& condition) {
    const WaitScope scope(*this);
    // The outermost wait sorts the input; a nested one (a task run meanwhile that makes a
    // request of its own) finds the filter in place.
    struct Filtering {
        QtRunLoop& loop;
        explicit Filtering(QtRunLoop& l) : loop(l) {
            if (loop.filterDepth_++ == 0 && QCoreApplication::instance()) {
                if (!loop.inputFilter_)
                    loop.inputFilter_ = new WaitInputFilter(loop, loop.droppedInput_);
                QCoreApplication::instance()->installEventFilter(loop.inputFilter_);
            }
        }
        ~Filtering() {
            if (--loop.filterDepth_ == 0 && QCoreApplication::instance() && loop.inputFilter_)
                QCoreApplication::instance()->removeEventFilter(loop.inputFilter_);
        }
    } filtering(*this);
    // The condition may be made true by a worker without posting anything; a short wake-up
    // timer bounds how long the loop sleeps before looking again.
    QTimer wake;
    wake.setInterval(5);
    wake.start();
    bool met = condition();
    while (!met && !scope.givenUp()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        met = condition();
    }
    return met;
}

bool QtRunLoop::isLoopThread() const {
    return receiver_ && QThread::currentThread() == receiver_->thread();
}
