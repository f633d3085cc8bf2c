#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// Hexadecimal digits: the one reader and writer of them for the client, the server and the
/// tools. ASCII only, whatever the locale.
namespace Hex {

inline constexpr char kLowerDigits[] = "0123456789abcdef";
inline constexpr char kUpperDigits[] = "0123456789ABCDEF";

/// The value of one hex digit in either case, or -1 for any other byte.
constexpr int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// Appends the low `digits` hex digits of value, most significant first.
inline void append(std::string& out, std::uint64_t value, int digits, bool upper = false) {
    const char* table = upper ? kUpperDigits : kLowerDigits;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(table[(value >> shift) & 0xf]);
}

/// Two lower-case digits per byte, in order.
inline std::string ofBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes)
        append(out, b, 2);
    return out;
}

/// The bytes of an even number of hex digits (either case); nothing when the text holds
/// anything else.
inline std::optional<std::vector<std::uint8_t>> toBytes(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = digitValue(text[2 * i]);
        const int low = digitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return out;
}

} // namespace Hex
