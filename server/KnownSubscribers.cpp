#include "KnownSubscribers.h"

bool KnownSubscribers::contains(const std::string& id) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end())
        return false;
    order_.splice(order_.begin(), order_, it->second);
    return true;
}

void KnownSubscribers::insert(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (capacity_ == 0)
        return;
    if (const auto it = entries_.find(id); it != entries_.end()) {
        order_.splice(order_.begin(), order_, it->second);
        return;
    }
    order_.push_front(id);
    entries_.emplace(id, order_.begin());
    trim();
}

void KnownSubscribers::erase(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (const auto it = entries_.find(id); it != entries_.end()) {
        order_.erase(it->second);
        entries_.erase(it);
    }
}

void KnownSubscribers::setCapacity(std::size_t capacity) {
    std::lock_guard lock(mutex_);
    capacity_ = capacity;
    trim();
}

std::size_t KnownSubscribers::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void KnownSubscribers::trim() {
    while (entries_.size() > capacity_) {
        entries_.erase(order_.back());
        order_.pop_back();
    }
}
