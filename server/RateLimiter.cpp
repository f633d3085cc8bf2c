/*
 * Refills buckets only when they are read: each holds its tokens and the time they were counted,
 * and level() works out what has come in since. take and refund copy the rate under its own lock,
 * let that go, then lock the key's shard, so no two locks are held together. A key with no bucket
 * counts as full, so evict loses nothing by dropping full ones.
 */
#include "RateLimiter.h"

#include <algorithm>
#include <cmath>
#include <vector>

RateLimiter::RateLimiter(Rate rate, std::size_t maxKeys, Now now)
    : rate_(rate), maxPerShard_(std::max<std::size_t>(1, (maxKeys + kShards - 1) / kShards)),
      now_(now ? std::move(now) : Now([] { return Clock::now(); })) {}

RateLimiter::Shard& RateLimiter::shardOf(const std::string& key) {
    return shards_[std::hash<std::string>{}(key) % kShards];
}

double RateLimiter::level(const Bucket& b, const Rate& rate, Clock::time_point now) {
    const double elapsed = std::chrono::duration<double, std::milli>(now - b.at).count();
    // The caller reads the time before it locks the shard, so another thread may have stamped the
    // bucket later than now; without the clamp the bucket would lose tokens.
    const double gained =
        std::max(0.0, elapsed) * rate.count / static_cast<double>(rate.period.count());
    return std::min(rate.count, b.tokens + gained);
}

std::optional<std::chrono::milliseconds> RateLimiter::take(const std::string& key, double cost) {
    const Rate rate = this->rate();
    if (rate.unlimited() || cost <= 0)
        return std::nullopt;
    if (cost > rate.count)
        return rate.period;
    const auto now = now_();
    Shard& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    auto it = shard.buckets.find(key);
    double tokens = rate.count;
    if (it != shard.buckets.end())
        tokens = level(it->second, rate, now);
    if (tokens + 1e-9 < cost) {
        const double missing = cost - tokens;
        const double ms = missing * static_cast<double>(rate.period.count()) / rate.count;
        // Rounded up, so that a caller who waits as told finds the tokens there: at 10 per 1000 ms
        // with 0.25 left, a cost of 1 lacks 0.75, a wait of 75 ms.
        return std::chrono::milliseconds(static_cast<long long>(std::ceil(ms - 1e-6)));
    }
    if (it == shard.buckets.end()) {
        // Room is made before the insert, so the new bucket is never among those evicted.
        if (shard.buckets.size() >= maxPerShard_)
            evict(shard, rate, now);
        it = shard.buckets.emplace(key, Bucket{}).first;
    }
    it->second = {tokens - cost, now};
    return std::nullopt;
}

void RateLimiter::refund(const std::string& key, double cost) {
    const Rate rate = this->rate();
    if (rate.unlimited() || cost <= 0)
        return;
    const auto now = now_();
    Shard& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    auto it = shard.buckets.find(key);
    if (it == shard.buckets.end())
        return;
    it->second = {std::min(rate.count, level(it->second, rate, now) + cost), now};
}

void RateLimiter::evict(Shard& shard, const Rate& rate, Clock::time_point now) {
    // One pass frees an eighth of the shard, so a table kept full by new keys costs a scan
    // per eighth of its size, not one per key.
    const std::size_t target = std::max<std::size_t>(1, maxPerShard_ / 8);
    std::size_t freed = 0;
    std::vector<std::pair<double, std::string>> partial;
    for (auto it = shard.buckets.begin(); it != shard.buckets.end();) {
        const double tokens = level(it->second, rate, now);
        if (tokens >= rate.count) {
            it = shard.buckets.erase(it);
            ++freed;
        } else {
            partial.emplace_back(tokens, it->first);
            ++it;
        }
    }
    if (freed >= target)
        return;
    // With 4096 buckets to a shard the target is 512: if 100 full ones went, the 412 fullest of
    // the rest follow.
    const std::size_t more = std::min(target - freed, partial.size());
    std::nth_element(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(more),
                     partial.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < more; ++i)
        shard.buckets.erase(partial[i].second);
}

// Buckets are left alone; the next level() applies the new rate to the whole time since each was
// last written.
void RateLimiter::setRate(Rate rate) {
    std::lock_guard lock(rateMutex_);
    rate_ = rate;
}

RateLimiter::Rate RateLimiter::rate() const {
    std::lock_guard lock(rateMutex_);
    return rate_;
}

std::size_t RateLimiter::size() const {
    std::size_t n = 0;
    for (const Shard& s : shards_) {
        std::lock_guard lock(s.mutex);
        n += s.buckets.size();
    }
    return n;
}
