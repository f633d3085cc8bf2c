/*
 * Exercises RunLoop::main() from the UI thread: tasks posted by other threads, timers, and
 * waitFor, which holds its caller until a condition is true while tasks, timers and painting go
 * on. The fixture calls UiTest::application() first, so that a main loop is in place. Worker
 * threads are joined before the locals they refer to go out of scope.
 */
#include "QtRunLoop.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

class QtRunLoopTest : public ::testing::Test {
  protected:
    void SetUp() override { UiTest::application(); }
    RunLoop& loop() { return RunLoop::main(); }
};

TEST_F(QtRunLoopTest, IsInstalledAsTheMainLoopOnTheUiThread) {
    EXPECT_NE(dynamic_cast<QtRunLoop*>(&loop()), nullptr);
    EXPECT_TRUE(loop().isLoopThread());
    bool other = true;
    std::thread([&] { other = loop().isLoopThread(); }).join();
    EXPECT_FALSE(other);
}

TEST_F(QtRunLoopTest, WaitForRunsTasksPostedFromOtherThreadsInOrder) {
    // Needs no lock: workers only post, and the tasks that append run on the loop's thread inside
    // waitFor.
    std::vector<int> seen;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            loop().post([&seen, i] { seen.push_back(i); });
        // Posted last, so with tasks run in order, done means that all 50 numbers are in.
        loop().post([&done] { done = true; });
    });
    loop().waitFor([&] { return done.load(); });
    worker.join();
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], i);
}

TEST_F(QtRunLoopTest, WaitForReturnsWhenAWorkerSetsTheConditionWithoutPosting) {
    std::atomic<bool> flag{false};
    std::thread worker([&] {
        // Gives waitFor time to start waiting. Nothing is posted afterwards, so it has to notice
        // the flag without being woken by a task.
        std::this_thread::sleep_for(20ms);
        flag = true;
    });
    loop().waitFor([&] { return flag.load(); });
    worker.join();
    EXPECT_TRUE(flag);
}

TEST_F(QtRunLoopTest, TimersFireDuringWaitAndCanBeCancelled) {
    int repeats = 0;
    bool cancelledFired = false;
    bool once = false;
    const auto repeating = loop().addTimer(5ms, true, [&] { ++repeats; });
    const auto cancelled = loop().addTimer(5ms, false, [&] { cancelledFired = true; });
    // Cancelled before the loop has run again, so the callback has had no chance to fire.
    loop().cancelTimer(cancelled);
    loop().addTimer(10ms, false, [&] { once = true; });
    loop().waitFor([&] { return repeats >= 3 && once; });
    loop().cancelTimer(repeating);
    const int after = repeats;
    // The condition is never true, so this simply runs the loop for 30 ms, about six periods of
    // the cancelled 5 ms timer.
    UiTest::waitUntil([] { return false; }, 30ms);
    EXPECT_EQ(repeats, after);
    EXPECT_FALSE(cancelledFired);
}

TEST_F(QtRunLoopTest, WaitForKeepsPainting) {
    // A widget asked to repaint while the UI thread waits gets its paint event: the loading
    // sheet stays alive during a synchronous request.
    struct Painted : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    } widget;
    widget.resize(50, 50);
    widget.show();
    UiTest::processEvents();
    const int before = widget.paints;
    std::atomic<bool> done{false};
    // update() only schedules a repaint. The wait ends at 60 ms, which leaves about 50 ms for the
    // paint event to arrive within it.
    loop().addTimer(10ms, false, [&] { widget.update(); });
    loop().addTimer(60ms, false, [&] { done = true; });
    loop().waitFor([&] { return done.load(); });
    EXPECT_GT(widget.paints, before);
}
