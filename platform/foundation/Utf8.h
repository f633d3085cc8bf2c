#pragma once

#include <cstddef>

namespace Utf8 {

/// Length of the well-formed UTF-8 sequence at p (1 to 4; 1 for ASCII), or 0 when the bytes
/// from p to end do not begin with one (a stray continuation byte, an overlong form, a
/// surrogate, a value past U+10FFFF, a sequence cut by end); *code receives the character.
inline std::size_t sequenceAt(const unsigned char* p, const unsigned char* end, char32_t* code) {
    const unsigned char c = *p;
    if (c < 0x80) {
        *code = c;
        return 1;
    }
    const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (length == 0 || c > 0xf4 || static_cast<std::size_t>(end - p) < length)
        return 0;
    char32_t value = c & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3f);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[length] || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
        return 0;
    *code = value;
    return length;
}

} // namespace Utf8
