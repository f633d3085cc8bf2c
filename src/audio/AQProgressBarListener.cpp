/*
 * Advances a progress bar by counting ticks: startTimer schedules a repeating timer, and each tick
 * adds 1/30 s to progressMin_ and shows its share of progressMax_. isRunning_ turns a repeated
 * start or stop into a no-op.
 */
#include "AQProgressBarListener.h"

#include "Log.h"

#include <chrono>
#include <cmath>

AQProgressBarListener::AQProgressBarListener(std::shared_ptr<ProgressView> progressView,
                                             AudioQueueRef audioQueue, float progressMin,
                                             float progressMax)
    : progressView_(std::move(progressView)), mQueue_(audioQueue), refreshHz_(1.0f / 30.0f),
      progressMin_(progressMin), progressMax_(progressMax),
      self_(std::make_shared<AQProgressBarListener*>(this)) {}

AQProgressBarListener::~AQProgressBarListener() {
    stopTimer();
}

void AQProgressBarListener::startTimer() {
    if (isRunning_)
        return;
    const auto interval = std::chrono::duration_cast<RunLoop::Clock::duration>(
        std::chrono::duration<double>(double(refreshHz_)));
    // A strong capture would keep self_ alive after the listener, and the lock would then yield a
    // dangling pointer.
    std::weak_ptr<AQProgressBarListener*> self = self_;
    updateTimer_ = RunLoop::main().addTimer(interval, true, [self] {
        if (auto alive = self.lock())
            (*alive)->_refresh();
    });
    isRunning_ = true;
}

void AQProgressBarListener::stopTimer() {
    if (!isRunning_)
        return;
    if (updateTimer_)
        RunLoop::main().cancelTimer(*updateTimer_);
    updateTimer_.reset();
    isRunning_ = false;
}

void AQProgressBarListener::_refresh() {
    // progressMin_ is the running position: from 0 with a total of 10, 150 ticks bring it to about
    // 5 and the bar to 0.5.
    progressMin_ = float(double(progressMin_) + 1.0 / 30.0);
    QLOG("%f, %f", double(progressMin_), double(progressMax_));
    const float value = progressMin_ / progressMax_;
    // With no total there is nothing to fill towards; the bar shows full.
    if (progressView_)
        progressView_->setProgress(std::isfinite(value) ? value : 1.0f);
}
