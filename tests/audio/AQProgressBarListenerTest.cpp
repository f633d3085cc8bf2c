/*
 * Drives AQProgressBarListener with a run loop whose clock the test advances by hand, so timer
 * ticks can be counted exactly. SetUp installs that loop as the main one before a test makes its
 * listener, and the Bar records the last value and the number of updates.
 */
#include "AQProgressBarListener.h"

#include "PlainRunLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Bar : ProgressView {
    float value = 0;
    int sets = 0;
    void setProgress(float v) override {
        value = v;
        ++sets;
    }
    float progress() const override { return value; }
};

class AQProgressBarListenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto l = std::make_unique<PlainRunLoop>();
        // Taken before the move, since setMain receives the ownership and the fixture keeps only
        // this pointer.
        loop = l.get();
        RunLoop::setMain(std::move(l));
    }
    /// One timer interval at a time, so each step fires exactly one tick.
    void tick(int n, const AQProgressBarListener& listener) {
        // _refreshHz() is used as a period in seconds, about 0.0333, not as a frequency.
        const auto interval = std::chrono::duration_cast<RunLoop::Clock::duration>(
            std::chrono::duration<double>(double(listener._refreshHz())));
        for (int i = 0; i < n; ++i)
            loop->advanceBy(interval);
    }
    PlainRunLoop* loop = nullptr;
    std::shared_ptr<Bar> bar = std::make_shared<Bar>();
};

} // namespace

TEST_F(AQProgressBarListenerTest, CountsThirtiethsOfASecondInSinglePrecision) {
    AQProgressBarListener listener(bar, nullptr, 0.0f, 30.0f);
    EXPECT_EQ(listener._refreshHz(), 0.033333335f);
    EXPECT_FALSE(listener.isRunning());
    tick(3, listener);
    EXPECT_EQ(bar->sets, 0); // not started yet

    listener.startTimer();
    listener.startTimer(); // only one timer
    EXPECT_TRUE(listener.isRunning());
    tick(450, listener);
    EXPECT_EQ(bar->sets, 450);
    // 450 ticks of a thirtieth are 15 seconds, half of the total of 30.
    EXPECT_NEAR(bar->value, 0.5f, 1e-4);
    tick(450, listener);
    // Adding up 900 rounded floats gives 29.99989 instead of 30, so the bar stays just below 1;
    // the 30 ticks after that bring it to about 31 / 30.
    EXPECT_NEAR(listener.progressMin(), 29.99989f, 5e-6);
    EXPECT_LT(listener.progressMin(), 30.0f);
    EXPECT_LT(bar->value, 1.0f);
    EXPECT_GT(bar->value, 0.99999f);
    tick(30, listener);
    EXPECT_GT(bar->value, 1.0f); // nothing stops at the total

    listener.stopTimer();
    EXPECT_FALSE(listener.isRunning());
    const float held = listener.progressMin();
    tick(30, listener);
    EXPECT_EQ(listener.progressMin(), held);
    listener.stopTimer();  // idle: nothing
    listener.startTimer(); // goes on from where it stopped
    tick(1, listener);
    EXPECT_FLOAT_EQ(listener.progressMin(), float(double(held) + 1.0 / 30.0));
}

TEST_F(AQProgressBarListenerTest, GoingAwayCancelsTheTimerAndANoughtTotalShowsFull) {
    {
        AQProgressBarListener listener(bar, nullptr, 0.0f, 0.0f);
        listener.startTimer();
        tick(2, listener);
        EXPECT_EQ(bar->value, 1.0f);
    }
    const int sets = bar->sets;
    // A timer that outlived the listener would tick during this second and raise the count.
    loop->advanceBy(std::chrono::seconds(1));
    EXPECT_EQ(bar->sets, sets);
    EXPECT_EQ(bar.use_count(), 1); // the listener let go of the bar
}
