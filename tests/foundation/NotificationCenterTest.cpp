/*
 * Exercises observer registration, posting and removal on a notification center. Callbacks are
 * registered under a name, a post runs those with the same name in the order they were added, and
 * the id from registration is what removes one. The last test does this on the shared center from
 * several threads.
 */
#include "NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(NotificationCenter, ObserversOfTheNameRunInOrderWithTheNotification) {
    NotificationCenter center;
    std::vector<std::string> calls;
    center.addObserver("Stopped", [&](const Notification& n) {
        // any_cast needs the exact stored type, so the post below passes a std::string; a bare
        // literal would be held as a const char* and the cast would throw.
        calls.push_back("first:" + std::any_cast<std::string>(n.object));
        EXPECT_EQ(std::any_cast<int>(n.userInfo.at("code")), 7);
    });
    center.addObserver("Other", [&](const Notification&) { calls.push_back("other"); });
    center.addObserver("Stopped", [&](const Notification&) { calls.push_back("second"); });

    center.postNotification(Notification{"Stopped", std::string("queue"), {{"code", 7}}});
    EXPECT_EQ(calls, (std::vector<std::string>{"first:queue", "second"}));
}

TEST(NotificationCenter, RemovedObserversAreNotCalledEvenDuringAPost) {
    NotificationCenter center;
    int a = 0, b = 0, c = 0;
    // Declared before the callbacks, which capture them by reference and read them only once a
    // post runs, when both are assigned.
    NotificationCenter::ObserverId idA = 0, idC = 0;
    idA = center.addObserver("N", [&](const Notification&) {
        ++a;
        center.removeObserver(idA); // itself
        center.removeObserver(idC); // a later one, before it runs
    });
    center.addObserver("N", [&](const Notification&) { ++b; });
    idC = center.addObserver("N", [&](const Notification&) { ++c; });

    center.postNotification("N");
    center.postNotification("N");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 0);
    center.removeObserver(12345); // unknown ids are ignored
}

TEST(NotificationCenter, DefaultCenterIsSharedAndUsableFromThreads) {
    auto& center = NotificationCenter::defaultCenter();
    EXPECT_EQ(&center, &NotificationCenter::defaultCenter());
    // Atomic because posts from the four threads may run the callback concurrently.
    std::atomic<int> seen{0};
    auto id = center.addObserver("Threaded", [&](const Notification&) { ++seen; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 100; ++j)
                center.postNotification("Threaded");
        });
    for (auto& t : threads)
        t.join();
    // The shared center outlives this test, while the callback refers to a local counter, so it
    // must be removed before returning.
    center.removeObserver(id);
    EXPECT_EQ(seen, 400);
}
