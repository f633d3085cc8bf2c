#pragma once

#include "ImageCodec.h"
#include "Raster.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

/// Pictures drawn for a request (a personal text on a wallpaper, a generated picture), encoded,
/// kept so that asking again costs a look-up instead of tens of milliseconds of drawing; or the
/// pictures such drawings start from, decoded. Bounded in bytes (the keys counted too); the
/// least recently used go first. Safe from any thread.
/// A picture a text is drawn on: decoded or drawn once, and encoded as PNG in bands so that
/// only the rows a text covers are compressed again.
struct SourcePicture {
    Raster raster;
    ImageCodec::BandedPng png;
};

template <class Value> class BoundedPictureCache {
  public:
    /// maxBytes 0 keeps nothing.
    explicit BoundedPictureCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}
    BoundedPictureCache(const BoundedPictureCache&) = delete;
    BoundedPictureCache& operator=(const BoundedPictureCache&) = delete;

    /// What is kept under the key, or nothing.
    std::shared_ptr<const Value> find(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end())
            return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->value;
    }
    /// Keeps the value under the key, unless it alone is more than the cache holds.
    void insert(const std::string& key, std::shared_ptr<const Value> value) {
        if (!value)
            return;
        std::lock_guard lock(mutex_);
        Entry entry{key, std::move(value)};
        if (cost(entry) > maxBytes_)
            return;
        if (auto it = index_.find(key); it != index_.end()) {
            bytes_ -= cost(*it->second);
            order_.erase(it->second);
            index_.erase(it);
        }
        shrinkTo(maxBytes_ - cost(entry));
        bytes_ += cost(entry);
        order_.push_front(std::move(entry));
        index_.emplace(order_.front().key, order_.begin());
    }

    std::size_t bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return order_.size();
    }
    void setMaxBytes(std::size_t maxBytes) {
        std::lock_guard lock(mutex_);
        maxBytes_ = maxBytes;
        shrinkTo(maxBytes_);
    }

  private:
    struct Entry {
        std::string key;
        std::shared_ptr<const Value> value;
    };
    static std::size_t sizeOf(const std::string& s) { return s.size(); }
    static std::size_t sizeOf(const SourcePicture& p) {
        return p.raster.pixels().size() + p.png.bytes();
    }
    static std::size_t cost(const Entry& e) { return e.key.size() + sizeOf(*e.value) + 64; }
    void shrinkTo(std::size_t maxBytes) { // with mutex_ held
        while (bytes_ > maxBytes && !order_.empty()) {
            bytes_ -= cost(order_.back());
            index_.erase(order_.back().key);
            order_.pop_back();
        }
    }

    mutable std::mutex mutex_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> order_; ///< most recently used first
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

/// Drawn pictures, encoded: whole replies.
using DrawnPictureCache = BoundedPictureCache<std::string>;
/// The pictures a text is drawn on, decoded or drawn once.
using SourcePictureCache = BoundedPictureCache<SourcePicture>;
