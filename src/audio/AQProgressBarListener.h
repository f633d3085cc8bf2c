#pragma once

#include "ProgressView.h"

#include "AudioQueue.h"

#include "RunLoop.h"

#include <memory>
#include <optional>

/// Moves a progress bar along for a known total length in seconds, by a repeating timer of
/// thirty ticks a second on the main run loop. It counts ticks; it never asks the queue how
/// far it has got, and ticks the main thread was too busy for are not made up.
class AQProgressBarListener {
  public:
    /// Stores the values and the tick interval; the timer is not started.
    AQProgressBarListener(std::shared_ptr<ProgressView> progressView, AudioQueueRef audioQueue,
                          float progressMin, float progressMax);
    /// Cancels the timer if it is still scheduled and lets go of the bar.
    ~AQProgressBarListener();
    AQProgressBarListener(const AQProgressBarListener&) = delete;
    AQProgressBarListener& operator=(const AQProgressBarListener&) = delete;

    void startTimer();
    void stopTimer();
    /// One tick: 1/30 s more, and the bar set to the share of the total.
    void _refresh();

    const std::shared_ptr<ProgressView>& progressView() const { return progressView_; }
    void setProgressView(std::shared_ptr<ProgressView> view) { progressView_ = std::move(view); }
    AudioQueueRef mQueue() const { return mQueue_; }
    void setMQueue(AudioQueueRef queue) { mQueue_ = queue; }
    std::optional<RunLoop::TimerId> _updateTimer() const { return updateTimer_; }
    float _refreshHz() const { return refreshHz_; }
    void set_refreshHz(float seconds) { refreshHz_ = seconds; }
    float progressMin() const { return progressMin_; }
    void setProgressMin(float value) { progressMin_ = value; }
    float progressMax() const { return progressMax_; }
    void setProgressMax(float value) { progressMax_ = value; }
    bool isRunning() const { return isRunning_; }
    void setIsRunning(bool running) { isRunning_ = running; }

  private:
    std::shared_ptr<ProgressView> progressView_;
    AudioQueueRef mQueue_;
    std::optional<RunLoop::TimerId> updateTimer_;
    /// The interval in seconds, despite the name.
    float refreshHz_;
    float progressMin_;
    float progressMax_;
    bool isRunning_ = false;
    // The timer reaches the listener through this, so a tick after it has gone does nothing.
    std::shared_ptr<AQProgressBarListener*> self_;
};
