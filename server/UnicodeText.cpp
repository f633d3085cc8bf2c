#include "UnicodeText.h"

#include <glib.h>
#include <pango/pango.h>

#include <memory>
#include <vector>

namespace UnicodeText {

namespace {

struct GFreeDeleter {
    void operator()(char* p) const { g_free(p); }
};

// Grapheme boundaries of valid UTF-8: entry i tells whether a cursor may stand before code
// point i (the last entry is the end of the text).
std::vector<PangoLogAttr> logAttrs(std::string_view utf8) {
    const auto codePoints = g_utf8_strlen(utf8.data(), static_cast<gssize>(utf8.size()));
    // One entry more than there are code points, as Pango also describes the end: e plus a
    // combining accent gives three entries.
    std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(codePoints) + 1);
    pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1,
                        pango_language_from_string("und"), attrs.data(),
                        static_cast<int>(attrs.size()));
    return attrs;
}

bool isControl(gunichar c) {
    return g_unichar_type(c) == G_UNICODE_CONTROL;
}

// Most parameters (ids, extensions, flags): a character a byte, none of them a control, so
// neither GLib nor Pango need be asked.
bool printableAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return false;
    return true;
}

} // namespace

std::size_t characterCount(std::string_view utf8) {
    if (printableAscii(utf8))
        return utf8.size();
    const std::vector<PangoLogAttr> attrs = logAttrs(utf8);
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < attrs.size(); ++i)
        count += attrs[i].is_cursor_position ? 1 : 0;
    return count;
}

std::optional<Problem> check(std::string_view text, std::size_t maxCharacters, bool multiline) {
    if (text.size() > maxCharacters * kBytesPerCharacter)
        return Problem::TooLong;
    if (printableAscii(text))
        return text.size() > maxCharacters ? std::optional(Problem::TooLong) : std::nullopt;
    // GLib counts NUL as invalid; it is a control character to the user.
    if (text.find('\0') != std::string_view::npos)
        return Problem::ControlCharacter;
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
        return Problem::InvalidUtf8;
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        const bool lineBreak = c == '\n' || c == '\r' || c == '\t';
        if (isControl(c) && !(multiline && lineBreak))
            return Problem::ControlCharacter;
    }
    if (characterCount(text) > maxCharacters)
        return Problem::TooLong;
    return std::nullopt;
}

std::string quotable(std::string_view bytes, std::size_t maxCharacters) {
    std::string raw(bytes);
    for (char& c : raw)
        if (c == '\0')
            c = '?';
    const std::unique_ptr<char, GFreeDeleter> valid(
        g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size())));
    const std::string_view made(valid.get());
    // What cannot go back as text becomes '?' first, and the length is counted on what is sent:
    // a line break "\r\n" is one character, the "??" it becomes is two.
    std::string text;
    text.reserve(made.size());
    for (const char* p = made.data(); p < made.data() + made.size(); p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c == '|' || isControl(c))
            text.push_back('?');
        else
            text.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
    // Cut at a grapheme boundary, so that no accent is left without its letter.
    if (characterCount(text) > maxCharacters) {
        const std::vector<PangoLogAttr> attrs = logAttrs(text);
        const std::size_t keep = maxCharacters > 3 ? maxCharacters - 3 : maxCharacters;
        std::size_t seen = 0;
        const char* p = text.data();
        for (std::size_t i = 0; i + 1 < attrs.size(); ++i, p = g_utf8_next_char(p)) {
            if (!attrs[i].is_cursor_position)
                continue;
            if (seen == keep)
                break;
            ++seen;
        }
        text = text.substr(0, static_cast<std::size_t>(p - text.data())) + "...";
    }
    return text;
}

} // namespace UnicodeText
