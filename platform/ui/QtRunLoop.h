#pragma once

#include "RunLoop.h"

#include <QObject>
#include <QPointer>

#include <map>

class QTimer;

/// RunLoop::main() on the Qt event loop. Tasks are delivered as queued calls to an object
/// living on the UI thread, timers are QTimers, and waitFor() spins the Qt loop without user
/// input so the window keeps painting (the loading sheet) while the UI thread waits for a
/// synchronous request. Clicks made meanwhile are delivered once the wait is over.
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
    void waitFor(const std::function<bool()>& condition) override;
    bool isLoopThread() const override;

  private:
    QPointer<QObject> receiver_;
    std::map<TimerId, QTimer*> timers_;
    TimerId nextTimer_ = 1;
};
