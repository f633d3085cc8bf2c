/*
 * Reads '|'-separated fields from a shared buffer with one forward-moving position. Text and
 * integer reads find their separator in a 64-byte bit mask, which loadWindow refills when the
 * position leaves it; counted blocks bypass the mask and move the position directly. The mask is
 * tied to absolute indexes, so it needs no reset after such a jump.
 */
#include "ResponseParser.h"

#include "Log.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::int32_t kMaxLength = std::numeric_limits<std::int32_t>::max() - 1;

bool isSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::int32_t responseIntegerFromText(std::string_view text) noexcept {
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Nearly every integer field is a few plain digits: read those in one pass.
    if (n - 1 < 9) {
        // At most nine digits get here, so the value tops out at 999999999 and cannot overflow. An
        // empty text wraps n - 1 round to a huge number and takes the general path, which gives 0.
        std::int32_t value = 0;
        for (; i < n; ++i) {
            const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
            if (digit > 9)
                break;
            value = value * 10 + static_cast<std::int32_t>(digit);
        }
        if (i == n)
            return value;
        i = 0;
    }
    while (i < n && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so INT32_MIN needs no special case; stop growing once
    // the value is out of range (the remaining digits only decide nothing more).
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        if (digit > 9)
            break;
        // The last growth starts from at most 2147483647, so the value never exceeds 21474836479
        // and fits in 64 bits.
        if (value < kLimit)
            value = value * 10 + digit;
    }
    if (negative)
        return value >= kLimit ? std::numeric_limits<std::int32_t>::min()
                               : static_cast<std::int32_t>(-value);
    return value >= kLimit ? std::numeric_limits<std::int32_t>::max()
                           : static_cast<std::int32_t>(value);
}

ResponseParser::ResponseParser(std::string data)
    : ResponseParser(std::make_shared<const std::string>(std::move(data))) {}

ResponseParser::ResponseParser(std::shared_ptr<const std::string> data) : data_(std::move(data)) {
    if (!data_)
        data_ = std::make_shared<const std::string>();
    base_ = data_->data();
    length_ = static_cast<std::int32_t>(std::min<std::size_t>(data_->size(), kMaxLength));
}

void ResponseParser::advance(std::int64_t n) noexcept {
    pos_ = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{pos_} + n, std::numeric_limits<std::int32_t>::max()));
}

void ResponseParser::abandon() noexcept {
    // The position may already be length_ + 1 after the last field; max keeps it from moving back.
    pos_ = std::max(pos_, length_);
}

void ResponseParser::loadWindow(std::int32_t at) noexcept {
    const char* p = base_ + at;
    const std::int32_t n = std::min<std::int32_t>(kWindow, length_ - at);
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    // The four loads read 64 bytes unconditionally, so a shorter tail must take the byte loop or
    // they would run past the data.
    if (n == kWindow) {
        const __m128i separator = _mm_set1_epi8('|');
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const auto hits =
                static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, separator)));
            // A '|' at byte 20 of the window is bit 4 of the second block, shifted to bit 20.
            bits |= std::uint64_t{hits} << (16 * i);
        }
    } else
#endif
    {
        for (std::int32_t i = 0; i < n; ++i)
            bits |= std::uint64_t{p[i] == '|'} << i;
    }
    windowStart_ = at;
    windowEnd_ = at + n;
    separators_ = bits;
}

std::string ResponseParser::nextString() {
    const std::string_view text = nextField();
    QLOG("PARSE STRING: %.*s", static_cast<int>(text.size()), text.data());
    return std::string(text);
}

std::string ResponseParser::nextSecretString() {
    const std::string_view text = nextField();
    QLOG("PARSE STRING: <%zu characters withheld>", text.size());
    return std::string(text);
}

bool ResponseParser::nextBool() {
    return nextInteger() != 0;
}

std::optional<Bytes> ResponseParser::nextData() {
    const std::int32_t n = nextInteger();
    if (n > 0)
        return nextBytes(n);
    return std::nullopt;
}

Bytes ResponseParser::nextBytes(std::int32_t n) {
    QLOG("PARSE BYTES: %d bytes read.  currently at %d, length is %d", n, pos_, length_);
    const std::int32_t wanted = std::max(n, 0);
    const std::int32_t available = remaining();
    const std::int32_t taken = std::min(wanted, available);
    if (taken < wanted || n < 0)
        QLOG_ERROR("WARNING: block of %d bytes at %d cut to the %d bytes left", n, pos_, taken);
    // After the last field the position can be length_ + 1, so the start is clamped to keep the
    // offset within the data.
    Bytes block(data_, static_cast<std::size_t>(std::min(pos_, length_)),
                static_cast<std::size_t>(taken));
    // Moves by the claimed length, not the bytes taken: with 10 bytes, position 6 and n = 8, the
    // block has 4 bytes and the position becomes 15, so later fields read empty.
    advance(std::int64_t{wanted} + 1);
    return block;
}
