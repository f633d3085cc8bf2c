/*
 * Turns bytes into %XX escapes and back, one byte at a time and with no regard to character
 * encoding; a filter function picks the bytes that stay as they are.
 */
#include "UrlCoding.h"

#include "Hex.h"

bool isUnreservedUrlByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string percentEncode(std::string_view text, bool (*keep)(unsigned char)) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (keep(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            Hex::append(out, c, 2, true);
        }
    }
    return out;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && Hex::digitValue(text[i + 1]) >= 0 &&
                   Hex::digitValue(text[i + 2]) >= 0) {
            // Both digits are known to be valid here, so %2F gives 2 * 16 + 15 = 47, a slash. An
            // escape cut short by the end, such as %4, is copied as text.
            out.push_back(static_cast<char>(Hex::digitValue(text[i + 1]) * 16 +
                                            Hex::digitValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}
