#pragma once

#include "RunLoop.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <mutex>
#include <vector>

class QSocketNotifier;
class QTimer;

/// RunLoop::main() on the Qt event loop. Posted tasks wait in a queue that keeps its storage
/// and wake the UI thread through an eventfd watched by the Qt loop, so a post (an audio buffer
/// handed back ten times a second) allocates nothing once the queue has grown to its working
/// size; timers are QTimers, and waitFor() spins the Qt loop so the window keeps painting (the
/// loading sheet) while the UI thread waits for a synchronous request. Input made meanwhile is
/// dropped, so that no tap or key meant for the screen under the sheet reaches the screen that
/// comes after it; only Escape (gives the wait up), the window's close (gives up every wait:
/// the application is ending) and widgets marked with kAnswersDuringWait (the sheet's Cancel)
/// take input then.
class QtRunLoop final : public RunLoop {
  public:
    /// Binds the loop to the calling thread, which must be the QApplication's thread.
    QtRunLoop();
    ~QtRunLoop() override;

    /// Installs a QtRunLoop as RunLoop::main(). Called once at start-up.
    static void install();

    void post(Task task) override;
    TimerId addTimer(Clock::duration interval, bool repeats, Task fn) override;
    void cancelTimer(TimerId id) override;
    bool waitFor(const std::function<bool()>& condition) override;

    /// The dynamic property (true) of a widget that takes taps and keys while the loop waits,
    /// with everything inside it.
    static constexpr const char* kAnswersDuringWait = "answersDuringWait";
    /// How many taps and key presses waits have dropped so far (for tests).
    std::uint64_t droppedInput() const { return droppedInput_; }
    bool isLoopThread() const override;

  private:
    /// On the UI thread, when the eventfd says tasks are waiting.
    void deliverPosted();

    /// Tasks a queue holds before it grows: far more than wait at once (an audio queue's few
    /// buffers, a request's reply).
    static constexpr std::size_t kQueueSize = 64;

    std::mutex postedMutex_;
    std::vector<Task> posted_;
    /// Emptied queues, kept with their storage for the next delivery (a task that waits
    /// inside its delivery takes another).
    std::vector<std::vector<Task>> spare_;
    int wakeFd_ = -1;
    QSocketNotifier* wakeNotifier_ = nullptr;
    QPointer<QObject> receiver_;
    /// Sorts the input that arrives during a wait; installed on the application while one runs.
    QObject* inputFilter_ = nullptr;
    int filterDepth_ = 0;
    std::uint64_t droppedInput_ = 0;
    std::map<TimerId, QTimer*> timers_;
    TimerId nextTimer_ = 1;
};
