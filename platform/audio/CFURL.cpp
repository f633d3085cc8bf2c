/*
 * Turns local paths into file URLs and back. A URL is a heap object holding only its text, and
 * each create call hands the caller one to release. Text made from a path is escaped byte by byte,
 * while text given as a URL is checked but not altered; the copy function reverses the escaping
 * when a path is needed again.
 */
#include "CFURL.h"

#include <cctype>

struct OpaqueCFURL {
    std::string text;
};

namespace {

// ASCII only: the C library's classification follows the locale.
bool isUnreservedInPath(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' ||
           c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
           c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
}

// Returns 0 to 15, or -1 for a character that is no hex digit, which callers use as the validity
// test.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isValidUrlText(const std::string& text) {
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Both digits must lie inside the text: "%41" passes, while "%4" fails on length
            // before its missing digit is read.
            if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
                return false;
            i += 2;
            continue;
        }
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}')
            return false;
    }
    return true;
}

} // namespace

CFURLRef CFURLCreateWithFileSystemPath(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return nullptr;
    static const char hex[] = "0123456789ABCDEF";
    std::string text = "file://";
    // Unsigned, so bytes from 0x80 up give table indexes 0 to 15 below instead of negative ones.
    for (unsigned char c : path) {
        if (isUnreservedInPath(c)) {
            text += char(c);
        } else {
            text += '%';
            text += hex[c >> 4];
            text += hex[c & 15];
        }
    }
    return new OpaqueCFURL{std::move(text)};
}

CFURLRef CFURLCreateWithString(const std::string& text) {
    if (!isValidUrlText(text))
        return nullptr;
    return new OpaqueCFURL{text};
}

void CFRelease(CFURLRef url) {
    delete url;
}

std::string CFURLGetString(CFURLRef url) {
    return url ? url->text : std::string();
}

std::optional<std::string> CFURLCopyFileSystemPath(CFURLRef url) {
    if (!url)
        return std::nullopt;
    std::string_view rest = url->text;
    if (rest.starts_with("file://"))
        rest.remove_prefix(7);
    else if (rest.starts_with("file:"))
        rest.remove_prefix(5);
    else if (rest.starts_with("/"))
        ; // a bare absolute path is taken as a path
    else
        return std::nullopt;
    if (rest.starts_with("localhost/"))
        rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/')
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
            hexValue(rest[i + 2]) >= 0) {
            // For "%20" this is 2 * 16 + 0 = 32, a space. Decoding makes a single pass, so "%2520"
            // gives "%20" and not a space.
            path += char(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // A path holding a NUL byte cannot be opened.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}
