#pragma once

#include <array>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

/// The subscriber ids a process has lately found in its store, so that the requests of a known
/// subscriber need no query to be let in. Bounded: beyond its capacity the id used longest ago
/// goes (and is looked up again when it comes back), so a crowd of ids costs at most
/// capacity entries. Any thread may call it.
///
/// Every hit moves its id to the front, which needs a lock; a large cache is split by the
/// id's hash into shards with a lock and an order of their own, so that requests on many
/// threads seldom wait for each other. Each shard then drops its own oldest id.
class KnownSubscribers {
  public:
    explicit KnownSubscribers(std::size_t capacity = 100000) { setCapacity(capacity); }

    /// Whether the id is held; a held one becomes the most recently used.
    bool contains(const std::string& id);
    void insert(const std::string& id);
    void erase(const std::string& id);
    /// A smaller capacity lets the oldest entries go at once; 0 keeps nothing.
    void setCapacity(std::size_t capacity);
    std::size_t size() const;

    /// Caches at least this large are split into shards.
    static constexpr std::size_t kShardedFrom = 4096;

  private:
    struct Shard {
        mutable std::mutex mutex;
        std::size_t capacity = 0;
        std::list<std::string> order; // most recently used first
        // Keyed by views of the ids in `order`, whose nodes never move: each id is held once.
        std::unordered_map<std::string_view, std::list<std::string>::iterator> entries;
        void trim();
    };
    static constexpr std::size_t kShards = 16;
    Shard& shardOf(const std::string& id);

    std::array<Shard, kShards> shards_;
    std::size_t used_ = 1; // shards in use: 1, or kShards for a large cache
};
