/*
 * Clamps a requested range to its shared buffer, so out-of-range requests shrink.
 */
#include "Bytes.h"

#include <algorithm>

Bytes::Bytes(std::shared_ptr<const std::string> buffer, std::size_t offset, std::size_t length)
    : buffer_(std::move(buffer)) {
    if (!buffer_)
        return;
    const std::size_t size = buffer_->size();
    // Clamped first so size - offset cannot wrap: offset 12 in 10 bytes becomes 10, leaving length
    // 0.
    offset = std::min(offset, size);
    length_ = std::min(length, size - offset);
    begin_ = buffer_->data() + offset;
}

Bytes Bytes::copyOf(std::string_view bytes) {
    auto buffer = std::make_shared<const std::string>(bytes);
    return Bytes(std::move(buffer), 0, bytes.size());
}
