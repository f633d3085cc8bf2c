// The cache of known subscriber ids: bounded, the one used longest ago going first.
#include "KnownSubscribers.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(KnownSubscribers, HoldsAtMostItsCapacityAndDropsTheLeastRecentlyUsed) {
    KnownSubscribers known(3);
    for (const char* id : {"a", "b", "c"})
        known.insert(id);
    EXPECT_TRUE(known.contains("a")); // a is now the most recent: b goes next
    known.insert("d");
    EXPECT_EQ(known.size(), 3u);
    EXPECT_FALSE(known.contains("b"));
    // These lookups also set the order: d comes last, so it is the one that setCapacity(1) keeps
    // below.
    for (const char* id : {"a", "c", "d"})
        EXPECT_TRUE(known.contains(id)) << id;
    known.insert("d"); // again: no second entry
    EXPECT_EQ(known.size(), 3u);
    known.erase("c");
    // Erasing an unknown id changes nothing; the size falls from 3 to 2 through c alone.
    known.erase("nobody");
    EXPECT_FALSE(known.contains("c"));
    EXPECT_EQ(known.size(), 2u);
    known.setCapacity(1);
    EXPECT_EQ(known.size(), 1u);
    EXPECT_TRUE(known.contains("d")) << "the most recent one stays";
    known.setCapacity(0);
    known.insert("e");
    EXPECT_EQ(known.size(), 0u) << "a capacity of 0 keeps nothing";
}

TEST(KnownSubscribers, AFloodOfIdsFromManyThreadsStaysWithinTheBound) {
    KnownSubscribers known(1000);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while threads run. It prefixes the ids,
    // making 160,000 distinct ones.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                known.insert(id);
                // Looking up an older id mixes reordering, and misses on dropped ids, with the
                // other threads' inserts.
                known.contains(std::to_string(t) + "-" + std::to_string(i / 2));
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(known.size(), 1000u);
}

TEST(KnownSubscribers, ALargeCacheSplitIntoShardsKeepsItsBoundInAll) {
    const std::size_t capacity = KnownSubscribers::kShardedFrom + 5;
    KnownSubscribers known(capacity);
    for (std::size_t i = 0; i < capacity * 4; ++i)
        known.insert("id" + std::to_string(i));
    EXPECT_LE(known.size(), capacity);
    // The total is checked as a range, from 90% of the capacity to all of it, not as an exact
    // figure.
    EXPECT_GE(known.size(), capacity * 9 / 10) << "every shard holds its part";
    EXPECT_TRUE(known.contains("id" + std::to_string(capacity * 4 - 1))) << "the latest stays";
    EXPECT_FALSE(known.contains("id0")) << "the oldest went";
    known.setCapacity(10);
    EXPECT_LE(known.size(), 10u);
    // Shrinking must still leave room for a new id, wherever it falls.
    known.insert("again");
    EXPECT_TRUE(known.contains("again"));
}

} // namespace
