/*
 * Builds URL objects from local paths or ready-made text and turns them back into paths. Both
 * constructors keep only the text, so a scheme other than file is not refused until the path is
 * asked for. Escaping '%' on the way in keeps a literal "%41" in a file name from being decoded on
 * the way out.
 */
#include "CFURL.h"

#include "Hex.h"
#include "UrlCoding.h"

struct OpaqueCFURL {
    std::string text;
};

namespace {

// ASCII only: the C library's classification follows the locale.
bool isUnreservedInPath(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/' || c == '!' || c == '$' || c == '&' ||
           c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' ||
           c == '=' || c == ':' || c == '@';
}

bool isValidUrlText(const std::string& text) {
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, so at i = 0 the test 2 >= 2
            // refuses it before text[2] is read.
            if (i + 2 >= text.size() || Hex::digitValue(text[i + 1]) < 0 ||
                Hex::digitValue(text[i + 2]) < 0)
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
    return new OpaqueCFURL{"file://" + percentEncode(path, isUnreservedInPath)};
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
    // Nine of the ten matched characters go, so the slash stays: "localhost/a" becomes "/a".
    // Another host fails the next test.
    if (rest.starts_with("localhost/"))
        rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/')
        return std::nullopt;
    const std::string path = percentDecode(rest);
    // A path holding a NUL byte cannot be opened.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}
