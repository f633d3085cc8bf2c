#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

/// An immutable block of bytes that shares ownership of the buffer it was cut from (usually a
/// whole reply), so taking a block copies nothing and the block outlives the reader that made
/// it. A default-constructed block is empty.
class Bytes {
  public:
    Bytes() = default;
    /// The length bytes at offset of buffer; the range is clipped to the buffer.
    Bytes(std::shared_ptr<const std::string> buffer, std::size_t offset, std::size_t length);
    /// A block owning a private copy of the given bytes (fixtures, made-up data).
    static Bytes copyOf(std::string_view bytes);

    const std::uint8_t* data() const noexcept {
        return reinterpret_cast<const std::uint8_t*>(begin_);
    }
    std::size_t size() const noexcept { return length_; }
    bool empty() const noexcept { return length_ == 0; }
    std::span<const std::uint8_t> span() const noexcept { return {data(), length_}; }
    std::string_view string_view() const noexcept { return {begin_, length_}; }

    /// Equal when the contents are equal, wherever they live.
    friend bool operator==(const Bytes& a, const Bytes& b) noexcept {
        return a.string_view() == b.string_view();
    }

  private:
    std::shared_ptr<const std::string> buffer_;
    const char* begin_ = "";
    std::size_t length_ = 0;
};
