/*
 * Checks that a queue runs its operations one by one, in the order added, on a single thread other
 * than the caller's, and that destroying it first finishes what is queued.
 */
#include "OperationQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

TEST(OperationQueue, RunsOneAtATimeInOrderOnAWorker) {
    OperationQueue queue;
    std::mutex mutex;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    int concurrent = 0, maxConcurrent = 0;
    for (int i = 0; i < 20; ++i) {
        queue.addOperation([&, i] {
            {
                std::lock_guard lock(mutex);
                maxConcurrent = std::max(maxConcurrent, ++concurrent);
            }
            // Sleeps without the lock so that overlapping operations would push the count above 1;
            // holding it would hide them.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::lock_guard lock(mutex);
            --concurrent;
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    std::lock_guard lock(mutex);
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[std::size_t(i)], i);
    EXPECT_EQ(maxConcurrent, 1);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(OperationQueue, DestructionFinishesQueuedOperationsAndSurvivesThrows) {
    int ran = 0;
    {
        // The inner scope makes the destructor do the waiting: ran is read only after the queue is
        // gone.
        OperationQueue queue;
        // Queued first, so the five counted operations have to run after the exception.
        queue.addOperation([] { throw std::runtime_error("boom"); });
        for (int i = 0; i < 5; ++i)
            queue.addOperation([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++ran;
            });
    }
    EXPECT_EQ(ran, 5);
}
