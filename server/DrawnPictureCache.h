#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

/// Pictures drawn for a request (a personal text on a wallpaper, a generated picture), encoded,
/// kept so that asking again costs a look-up instead of tens of milliseconds of drawing. Bounded
/// in bytes (the keys counted too); the least recently used go first. Safe from any thread.
class DrawnPictureCache {
  public:
    /// maxBytes 0 keeps nothing.
    explicit DrawnPictureCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}
    DrawnPictureCache(const DrawnPictureCache&) = delete;
    DrawnPictureCache& operator=(const DrawnPictureCache&) = delete;

    /// The bytes kept under the key, or nothing.
    std::shared_ptr<const std::string> find(const std::string& key);
    /// Keeps the bytes under the key, unless they alone are more than the cache holds.
    void insert(const std::string& key, std::shared_ptr<const std::string> bytes);

    std::size_t bytes() const;
    std::size_t size() const;
    void setMaxBytes(std::size_t maxBytes);

  private:
    struct Entry {
        std::string key;
        std::shared_ptr<const std::string> bytes;
    };
    static std::size_t cost(const Entry& e) { return e.key.size() + e.bytes->size() + 64; }
    void shrinkTo(std::size_t maxBytes); // with mutex_ held

    mutable std::mutex mutex_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> order_; ///< most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};
