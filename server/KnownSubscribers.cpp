/*
 * Keeps a bounded least-recently-used set of ids in shards, each pairing a list in order of use
 * with a map from id to list node. Calls for one id reach the same shard and hold its lock, so
 * list and map change together. The map's keys are views of the list's strings, so an entry has to
 * leave the map before its node is freed.
 */
#include "KnownSubscribers.h"

#include <functional>

KnownSubscribers::Shard& KnownSubscribers::shardOf(const std::string& id) {
    return used_ == 1 ? shards_[0] : shards_[std::hash<std::string>{}(id) % kShards];
}

bool KnownSubscribers::contains(const std::string& id) {
    Shard& s = shardOf(id);
    std::lock_guard lock(s.mutex);
    const auto it = s.entries.find(id);
    if (it == s.entries.end())
        return false;
    s.order.splice(s.order.begin(), s.order, it->second);
    return true;
}

void KnownSubscribers::insert(const std::string& id) {
    Shard& s = shardOf(id);
    std::lock_guard lock(s.mutex);
    if (s.capacity == 0)
        return;
    if (const auto it = s.entries.find(id); it != s.entries.end()) {
        s.order.splice(s.order.begin(), s.order, it->second);
        return;
    }
    s.order.push_front(id);
    // The key views the string inside the new node, not the caller's id, so it lives as long as
    // the node.
    s.entries.emplace(s.order.front(), s.order.begin());
    s.trim();
}

void KnownSubscribers::erase(const std::string& id) {
    Shard& s = shardOf(id);
    std::lock_guard lock(s.mutex);
    if (const auto it = s.entries.find(id); it != s.entries.end()) {
        const auto node = it->second;
        s.entries.erase(it);
        s.order.erase(node);
    }
}

void KnownSubscribers::setCapacity(std::size_t capacity) {
    // Called before the cache is shared (when the store is opened): the shards may change.
    const std::size_t used = capacity >= kShardedFrom ? kShards : 1;
    // With another shard count an id may belong to another shard, where its old entry would not be
    // found, so everything is dropped.
    if (used != used_) {
        for (Shard& s : shards_) {
            std::lock_guard lock(s.mutex);
            s.order.clear();
            s.entries.clear();
        }
        used_ = used;
    }
    for (std::size_t i = 0; i < kShards; ++i) {
        Shard& s = shards_[i];
        std::lock_guard lock(s.mutex);
        // The remainder goes to the first shards so that the parts add up to capacity: 5000 over
        // 16 gives eight shards 313 and eight 312.
        s.capacity = i >= used_ ? 0 : capacity / used_ + (i < capacity % used_ ? 1 : 0);
        s.trim();
    }
}

std::size_t KnownSubscribers::size() const {
    std::size_t n = 0;
    for (const Shard& s : shards_) {
        std::lock_guard lock(s.mutex);
        n += s.entries.size();
    }
    return n;
}

void KnownSubscribers::Shard::trim() {
    while (entries.size() > capacity) {
        entries.erase(std::string_view(order.back()));
        order.pop_back();
    }
}
