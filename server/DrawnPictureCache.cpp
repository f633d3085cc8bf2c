/*
 * Keeps encoded pictures in a list ordered by last use, with an index from key to list position
 * and a running total of costs. The three change together under mutex_, which shrinkTo() expects
 * its caller to hold.
 */
#include "DrawnPictureCache.h"

std::shared_ptr<const std::string> DrawnPictureCache::find(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end())
        return nullptr;
    // Splicing moves the node without invalidating the iterator kept in index_.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->bytes;
}

void DrawnPictureCache::insert(const std::string& key, std::shared_ptr<const std::string> bytes) {
    if (!bytes)
        return;
    std::lock_guard lock(mutex_);
    Entry entry{key, std::move(bytes)};
    if (cost(entry) > maxBytes_)
        return;
    if (auto it = index_.find(key); it != index_.end()) {
        bytes_ -= cost(*it->second);
        order_.erase(it->second);
        index_.erase(it);
    }
    // With a limit of 1000 and an entry costing 300, old entries go until at most 700 remain. The
    // early return above keeps this subtraction from wrapping.
    shrinkTo(maxBytes_ - cost(entry));
    bytes_ += cost(entry);
    order_.push_front(std::move(entry));
    index_.emplace(order_.front().key, order_.begin());
}

void DrawnPictureCache::shrinkTo(std::size_t maxBytes) {
    while (bytes_ > maxBytes && !order_.empty()) {
        bytes_ -= cost(order_.back());
        index_.erase(order_.back().key);
        order_.pop_back();
    }
}

std::size_t DrawnPictureCache::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::size_t DrawnPictureCache::size() const {
    std::lock_guard lock(mutex_);
    return order_.size();
}

void DrawnPictureCache::setMaxBytes(std::size_t maxBytes) {
    std::lock_guard lock(mutex_);
    maxBytes_ = maxBytes;
    shrinkTo(maxBytes_);
}
