#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

/// A lock-free ring between exactly one producer thread and one consumer thread. The storage
/// is allocated once, in the constructor; push and pop never allocate, lock or block, so the
/// real-time device callback may use either end.
template <typename T> class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    /// Holds at least minCapacity elements (rounded up to a power of two).
    explicit SpscRing(std::size_t minCapacity) {
        std::size_t cap = 2;
        while (cap < minCapacity)
            cap <<= 1;
        mask_ = cap - 1;
        data_ = std::make_unique<T[]>(cap);
    }

    std::size_t capacity() const noexcept { return mask_ + 1; }

    /// Producer: copies up to count elements in; returns how many fitted.
    std::size_t push(const T* items, std::size_t count) noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        const std::size_t n = std::min(count, capacity() - (head - tail));
        for (std::size_t i = 0; i < n; ++i)
            data_[(head + i) & mask_] = items[i];
        head_.store(head + n, std::memory_order_release);
        return n;
    }

    bool push(const T& item) noexcept { return push(&item, 1) == 1; }

    /// Consumer: copies up to count elements out; returns how many there were.
    std::size_t pop(T* items, std::size_t count) noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t head = head_.load(std::memory_order_acquire);
        const std::size_t n = std::min(count, head - tail);
        for (std::size_t i = 0; i < n; ++i)
            items[i] = data_[(tail + i) & mask_];
        tail_.store(tail + n, std::memory_order_release);
        return n;
    }

    bool pop(T& item) noexcept { return pop(&item, 1) == 1; }

    /// Either side: elements waiting (exact for the consumer, a lower bound for the producer).
    std::size_t size() const noexcept {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
    }

  private:
    std::unique_ptr<T[]> data_;
    std::size_t mask_ = 0;
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};
