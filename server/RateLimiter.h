#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

/// Token buckets in memory, one per key (a subscriber id, a client address, a recipient), all
/// with the same rate: a bucket holds up to `count` tokens and gains `count` of them every
/// `period`, so a key may spend `count` at once and then `count` per period.
///
/// Memory is bounded: at most maxKeys buckets. A full bucket says nothing a missing one does
/// not, so when the table is full those go first; when too few are full, the buckets closest to
/// full go (the keys that spent least), which may let such a key spend again early but never
/// lets the table grow. Safe from any thread; the buckets are spread over shards each with a
/// lock of its own, so threads rarely wait for one another.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    struct Rate {
        /// Tokens a key may spend in one period, and how many the bucket holds; 0: no limit.
        double count = 0;
        std::chrono::milliseconds period{3'600'000};
        bool unlimited() const { return count <= 0 || period.count() <= 0; }
    };

    /// now defaults to the steady clock; tests inject their own.
    explicit RateLimiter(Rate rate, std::size_t maxKeys = 65536, Now now = {});
    RateLimiter(const RateLimiter&) = delete;
    RateLimiter& operator=(const RateLimiter&) = delete;

    /// Takes cost tokens from the key's bucket. Nothing when they were there (they are taken);
    /// otherwise how long until they will be (nothing is taken). A cost above the rate's count
    /// can never be paid: the wait is then a whole period.
    std::optional<std::chrono::milliseconds> take(const std::string& key, double cost = 1);
    /// Gives back tokens taken for something that did not happen after all (never beyond full).
    void refund(const std::string& key, double cost = 1);

    /// A new rate from now on; what each bucket holds is kept (cut to the new count).
    void setRate(Rate rate);
    Rate rate() const;
    /// Buckets held, full or not.
    std::size_t size() const;

  private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point at;
    };
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
    };
    static constexpr std::size_t kShards = 16;

    Shard& shardOf(const std::string& key);
    /// The bucket's tokens at `now` under `rate`.
    static double level(const Bucket& b, const Rate& rate, Clock::time_point now);
    /// Makes room for one more bucket in a full shard; called with its lock held.
    void evict(Shard& shard, const Rate& rate, Clock::time_point now);

    mutable std::mutex rateMutex_;
    Rate rate_;
    std::size_t maxPerShard_;
    Now now_;
    std::array<Shard, kShards> shards_;
};
