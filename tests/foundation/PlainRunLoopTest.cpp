/*
 * Drives a run loop through its posted tasks, timers and waits. Most timer tests move a virtual
 * clock by hand with advanceBy, so their results don't depend on real delays; the wait tests use
 * real threads or the real clock. The final test replaces the process-wide main loop and checks
 * which thread it belongs to.
 */
#include "PlainRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(PlainRunLoop, DrainRunsPostedTasksInOrderIncludingTasksTheyPost) {
    PlainRunLoop loop;
    std::string trace;
    loop.post([&] {
        trace += 'a';
        loop.post([&] { trace += 'c'; });
    });
    loop.post([&] { trace += 'b'; });
    // The count includes the task posted while draining: a, b, then c.
    EXPECT_EQ(loop.drain(), 3u);
    EXPECT_EQ(trace, "abc");
    EXPECT_EQ(loop.drain(), 0u);
}

TEST(PlainRunLoop, TimersFireInTimeOrderOnTheVirtualClock) {
    PlainRunLoop loop;
    std::vector<std::string> fired;
    auto start = loop.now();
    loop.addTimer(300ms, false, [&] { fired.push_back("300"); });
    loop.addTimer(100ms, false, [&] {
        fired.push_back("100");
        // Time inside a timer is its due time, so a timer added here counts from 100 ms.
        EXPECT_EQ(loop.now() - start, 100ms);
        loop.addTimer(50ms, false, [&] { fired.push_back("150"); });
    });
    loop.addTimer(200ms, false, [&] { fired.push_back("200a"); });
    loop.addTimer(200ms, false, [&] { fired.push_back("200b"); });

    // One millisecond short of the earliest timer; the next advance ends exactly at 300 ms, and a
    // timer due at that instant still fires.
    loop.advanceBy(99ms);
    EXPECT_TRUE(fired.empty());
    loop.advanceBy(201ms);
    // The nested timer lands at 100 + 50 = 150 ms, and the two due at 200 ms keep the order in
    // which they were added.
    EXPECT_EQ(fired, (std::vector<std::string>{"100", "150", "200a", "200b", "300"}));
    EXPECT_EQ(loop.now() - start, 300ms);
}

TEST(PlainRunLoop, RepeatingTimerFiresEveryIntervalUntilCancelled) {
    PlainRunLoop loop;
    int count = 0;
    auto id = loop.addTimer(10ms, true, [&] { ++count; });
    // Fires at 10, 20 and 30 ms; the 5 ms left over carry into the next advance, which reaches 40
    // ms.
    loop.advanceBy(35ms);
    EXPECT_EQ(count, 3);
    loop.advanceBy(5ms);
    EXPECT_EQ(count, 4);
    loop.cancelTimer(id);
    loop.advanceBy(100ms);
    EXPECT_EQ(count, 4);
}

TEST(PlainRunLoop, TimerMayCancelItselfOrAnother) {
    PlainRunLoop loop;
    int selfCount = 0, otherCount = 0;
    RunLoop::TimerId self = 0, other = 0;
    self = loop.addTimer(10ms, true, [&] {
        if (++selfCount == 2)
            loop.cancelTimer(self);
    });
    loop.addTimer(15ms, false, [&] { loop.cancelTimer(other); });
    other = loop.addTimer(20ms, false, [&] { ++otherCount; });
    // The repeating timer fires at 10 and 20 ms and then cancels itself; the one due at 20 ms is
    // already cancelled at 15 ms.
    loop.advanceBy(1s);
    EXPECT_EQ(selfCount, 2);
    EXPECT_EQ(otherCount, 0);
}

TEST(PlainRunLoop, ZeroIntervalRepeatingTimerDoesNotHangAnAdvance) {
    PlainRunLoop loop;
    int count = 0;
    loop.addTimer(0ms, true, [&] { ++count; });
    loop.advanceBy(10ms);
    EXPECT_GT(count, 0);
    // Leaves room for one firing at each millisecond from 0 through 10, so the exact count isn't
    // fixed, only that it is bounded.
    EXPECT_LE(count, 11);
}

TEST(PlainRunLoop, PostFromAnotherThreadWakesWaitFor) {
    PlainRunLoop loop;
    // A plain bool is enough because the posted task sets it on the loop's thread, the same one
    // that evaluates the condition.
    bool done = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(50ms);
        loop.post([&] { done = true; });
    });
    loop.waitFor([&] { return done; });
    poster.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(loop.isLoopThread());
    bool otherThreadSaysLoop = true;
    std::thread([&] { otherThreadSaysLoop = loop.isLoopThread(); }).join();
    EXPECT_FALSE(otherThreadSaysLoop);
}

TEST(PlainRunLoop, WaitForWakesForDueTimersOnTheRealClock) {
    PlainRunLoop loop;
    // Nothing calls advanceBy here, so the timer has to come due through real time while waitFor
    // blocks.
    loop.useRealClock(true);
    bool fired = false;
    loop.addTimer(30ms, false, [&] { fired = true; });
    auto start = RunLoop::Clock::now();
    loop.waitFor([&] { return fired; });
    EXPECT_GE(RunLoop::Clock::now() - start, 30ms);
}

TEST(PlainRunLoop, WaitForNoticesAConditionFlippedWithoutAPost) {
    PlainRunLoop loop;
    // Atomic, unlike the flag set by a posted task, because the other thread writes it directly
    // while the loop thread reads it. With no post to wake the loop, waitFor must check the
    // condition again by itself.
    std::atomic<bool> flag{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(30ms);
        flag = true;
    });
    loop.waitFor([&] { return flag.load(); });
    setter.join();
}

TEST(PlainRunLoop, ThrowingTaskDoesNotStopTheLoop) {
    PlainRunLoop loop;
    bool after = false;
    loop.post([] { throw std::runtime_error("boom"); });
    loop.post([&] { after = true; });
    // An exception escaping drain would end the test here, before the second task's effect is
    // checked.
    loop.drain();
    EXPECT_TRUE(after);
}

TEST(RunLoopMain, IsAPlainLoopUntilOneIsInstalled) {
    auto fresh = std::make_unique<PlainRunLoop>();
    // Taken before the move, which leaves fresh empty; used only to compare addresses while that
    // loop is installed.
    PlainRunLoop* raw = fresh.get();
    bool ran = false;
    std::thread([&] { RunLoop::setMain(std::move(fresh)); }).join();
    EXPECT_EQ(&RunLoop::main(), raw);
    // Installed on the other thread, so that thread is the loop's.
    EXPECT_FALSE(RunLoop::main().isLoopThread());
    // Installing from this thread makes it the loop's thread, and leaves a loop owned by the main
    // test thread rather than by one that has ended.
    RunLoop::setMain(std::make_unique<PlainRunLoop>());
    EXPECT_TRUE(RunLoop::main().isLoopThread());
    RunLoop::main().post([&] { ran = true; });
    // The cast is valid only because the loop installed just above is a PlainRunLoop.
    static_cast<PlainRunLoop&>(RunLoop::main()).drain();
    EXPECT_TRUE(ran);
}
