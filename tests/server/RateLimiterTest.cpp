// Token buckets on a clock the test moves by hand.
#include "RateLimiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = RateLimiter::Clock;

class ManualClock {
  public:
    RateLimiter::Now now() {
        return [this] { return Clock::time_point(Clock::duration(ticks_.load())); };
    }
    void advance(std::chrono::milliseconds by) {
        ticks_ += std::chrono::duration_cast<Clock::duration>(by).count();
    }

  private:
    std::atomic<Clock::rep> ticks_{std::chrono::duration_cast<Clock::duration>(1000h).count()};
};

TEST(RateLimiter, ABucketSpendsItsCountAtOnceThenRefillsAtItsRate) {
    ManualClock clock;
    RateLimiter limiter({4, 60s}, 100, clock.now());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(limiter.take("a")) << i;
    auto wait = limiter.take("a");
    ASSERT_TRUE(wait);
    EXPECT_EQ(*wait, 15s) << "one token every 15 s";
    EXPECT_FALSE(limiter.take("b")) << "keys are apart";

    clock.advance(10s);
    EXPECT_EQ(*limiter.take("a"), 5s);
    clock.advance(5s);
    EXPECT_FALSE(limiter.take("a"));
    EXPECT_TRUE(limiter.take("a"));

    // A long pause fills the bucket, never beyond its count.
    clock.advance(1h);
    EXPECT_FALSE(limiter.take("a", 4));
    EXPECT_EQ(*limiter.take("a", 2), 30s);
}

TEST(RateLimiter, CostsRefundsAndRatesThatChange) {
    ManualClock clock;
    RateLimiter limiter({10, 100s}, 100, clock.now());
    EXPECT_FALSE(limiter.take("a", 7));
    EXPECT_EQ(*limiter.take("a", 5), 20s) << "2 missing at one per 10 s";
    EXPECT_EQ(*limiter.take("a", 11), 100s) << "more than a bucket holds: a whole period";
    limiter.refund("a", 4);
    EXPECT_FALSE(limiter.take("a", 7)) << "3 left and 4 given back";
    limiter.refund("a", 100);
    EXPECT_FALSE(limiter.take("a", 10)) << "a refund fills up to the count, not beyond";
    EXPECT_TRUE(limiter.take("a"));

    // A lower rate cuts what buckets hold; 0 lifts the limit.
    limiter.setRate({2, 100s});
    clock.advance(1h);
    EXPECT_FALSE(limiter.take("a", 2));
    EXPECT_EQ(*limiter.take("a"), 50s);
    limiter.setRate({0, 100s});
    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE(limiter.take("a", 5));
}

TEST(RateLimiter, AFullTableLetsFullBucketsGoFirstAndNeverGrows) {
    ManualClock clock;
    const std::size_t cap = 1600; // 100 per shard
    RateLimiter limiter({3, 60s}, cap, clock.now());
    // A spent bucket for every key of the cap, then far more keys than that.
    for (int i = 0; i < 1600; ++i)
        limiter.take("spent-" + std::to_string(i), 3);
    for (int i = 0; i < 20000; ++i) {
        limiter.take("new-" + std::to_string(i));
        ASSERT_LE(limiter.size(), cap);
    }
    // Keys still spending are evicted only when no full bucket is left to go, those that spent
    // least first: a key that just spent everything is kept longer than the flood's keys.
    ManualClock clock2;
    RateLimiter kept({3, 60s}, cap, clock2.now());
    kept.take("heavy", 3);
    for (int i = 0; i < 5000; ++i) {
        kept.take("light-" + std::to_string(i));
        ASSERT_LE(kept.size(), cap);
    }
    EXPECT_TRUE(kept.take("heavy")) << "the key that spent most is still remembered";

    // Once they have refilled, every bucket is as good as gone and makes room at once.
    clock2.advance(1h);
    for (int i = 0; i < 5000; ++i)
        kept.take("later-" + std::to_string(i));
    EXPECT_LE(kept.size(), cap);
}

TEST(RateLimiter, ThreadsRacingForOneKeyTakeExactlyItsCount) {
    ManualClock clock;
    RateLimiter limiter({100, 1h}, 1000, clock.now());
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (!limiter.take("shared"))
                    ++taken;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(taken, 100);
}

} // namespace
