#pragma once

#include "Bytes.h"

#include "Log.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

/// Reads a reply stream front to back: fields separated by the byte '|', read as text,
/// integer, flag, data block or counted bytes. It knows nothing of what the fields mean and
/// never fails: at the end of the data every field reads as empty, and no read goes past
/// the end whatever lengths the stream claims.
///
/// The position is a 32-bit signed index as the stream format defines it. It only moves
/// forward and saturates at INT32_MAX, so no claimed length can make it wrap. Replies of
/// 2 GiB or more are read as their first INT32_MAX - 1 bytes.
class ResponseParser {
  public:
    /// Takes the reply bytes over; the position starts at 0.
    explicit ResponseParser(std::string data);
    /// Shares an existing buffer (nullptr reads as an empty reply).
    explicit ResponseParser(std::shared_ptr<const std::string> data);

    /// Reads a text field: the bytes from the position up to the next '|', or to the end of
    /// the data when none follows. Moves the position past the text and one byte more, so a
    /// field that ran to the end leaves it at the length plus 1. At or past the end yields
    /// the empty text and still moves the position by 1. Bytes above 127 are kept as they are.
    std::string nextString();

    /// Reads a text field exactly as nextString does, as a view into the held bytes: valid for
    /// as long as data() is, with no copy.
    std::string_view nextText();

    /// Like nextString, but the diagnostic line shows only the text's length: for fields that
    /// are credentials (the subscriber id).
    std::string nextSecretString();

    /// Reads a text field (moving exactly as nextString) and converts it: leading white space
    /// skipped, an optional sign, then decimal digits up to the first other character. No
    /// digits gives 0; values beyond 32 bits are clamped to INT32_MAX or INT32_MIN. At the
    /// end yields 0.
    std::int32_t nextInteger();

    /// Reads an integer field (moving exactly as nextInteger); set when it is not 0. At the
    /// end yields false.
    bool nextBool();

    /// Reads an integer length n. For n <= 0 yields none and the position stays right after
    /// the length field. For n > 0 yields nextBytes(n). At the end yields none.
    std::optional<Bytes> nextData();

    /// Takes n raw bytes at the position (any value, '|' included), then skips one byte
    /// without looking at it: the position moves by n + 1. n = 0 yields an empty block and
    /// still skips one byte. A block cut short by the end of the data yields only the bytes
    /// that are there; a negative n reads as 0. Never reads past the end.
    Bytes nextBytes(std::int32_t n);

    /// Total length of the data in bytes.
    std::int32_t dataLength() const noexcept { return length_; }
    /// Index of the next unread byte.
    std::int32_t pos() const noexcept { return pos_; }
    /// True once the position has reached the end of the data: every later field is empty.
    bool atEnd() const noexcept { return pos_ >= length_; }
    /// Bytes left between the position and the end (0 at or past the end).
    std::int32_t remaining() const noexcept { return atEnd() ? 0 : length_ - pos_; }
    /// Moves the position to the end, so every later field reads empty. For readers that
    /// meet a stream they refuse to follow further.
    void abandon() noexcept;

    const std::shared_ptr<const std::string>& data() const noexcept { return data_; }

  private:
    std::string_view nextField();
    void advance(std::int64_t n) noexcept;
    /// Finds the separators among the 64 bytes from at (fewer at the end of the data).
    void loadWindow(std::int32_t at) noexcept;

    static constexpr std::int32_t kWindow = 64;

    std::shared_ptr<const std::string> data_;
    const char* base_ = nullptr;
    std::int32_t length_ = 0;
    std::int32_t pos_ = 0;
    // Bit i is set when the byte at windowStart_ + i is '|'; the window covers
    // [windowStart_, windowEnd_) and starts out empty.
    std::uint64_t separators_ = 0;
    std::int32_t windowStart_ = 0;
    std::int32_t windowEnd_ = 0;
};

/// Converts a text field the way nextInteger does; exposed for readers that take a field as
/// text first.
std::int32_t responseIntegerFromText(std::string_view text) noexcept;

// The reads of short fields are inline: they are the whole cost of a page of thousands of
// entries, and a call each would be a good part of it. The separators of the next 64
// bytes are kept as a bit mask, so the fields that follow in the same stretch (most fields are a
// few bytes long) cost a shift and a bit scan, not a search each.
inline std::string_view ResponseParser::nextField() {
    if (pos_ >= length_) {
        advance(1);
        return std::string_view("", 0);
    }
    const std::int32_t begin = pos_;
    std::int32_t at = begin;
    std::int32_t separator = length_;
    for (;;) {
        if (at < windowStart_ || at >= windowEnd_)
            loadWindow(at);
        // at - windowStart_ < kWindow, so the shift is defined.
        const std::uint64_t ahead = separators_ >> (at - windowStart_);
        if (ahead) {
            separator = at + static_cast<std::int32_t>(__builtin_ctzll(ahead));
            break;
        }
        if (windowEnd_ >= length_)
            break;
        at = windowEnd_;
    }
    // separator <= length <= INT32_MAX - 1, so the separator step cannot overflow.
    pos_ = separator + 1;
    return {base_ + begin, static_cast<std::size_t>(separator - begin)};
}

inline std::string_view ResponseParser::nextText() {
    const std::string_view text = nextField();
    QLOG("PARSE STRING: %.*s", static_cast<int>(text.size()), text.data());
    return text;
}

inline std::int32_t ResponseParser::nextInteger() {
    const std::string_view text = nextField();
    QLOG("PARSE STRING: %.*s", static_cast<int>(text.size()), text.data());
    return responseIntegerFromText(text);
}
