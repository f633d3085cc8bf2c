#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

/// The subscriber ids a process has lately found in its store, so that the requests of a known
/// subscriber need no query to be let in. Bounded: beyond its capacity the id used longest ago
/// goes (and is looked up again when it comes back), so a crowd of ids costs at most
/// capacity entries. Any thread may call it.
class KnownSubscribers {
  public:
    explicit KnownSubscribers(std::size_t capacity = 100000) : capacity_(capacity) {}

    /// Whether the id is held; a held one becomes the most recently used.
    bool contains(const std::string& id);
    void insert(const std::string& id);
    void erase(const std::string& id);
    /// A smaller capacity lets the oldest entries go at once; 0 keeps nothing.
    void setCapacity(std::size_t capacity);
    std::size_t size() const;

  private:
    void trim(); // with mutex_ held

    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::list<std::string> order_; // most recently used first
    std::unordered_map<std::string, std::list<std::string>::iterator> entries_;
};
