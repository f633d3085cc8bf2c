#pragma once

// What the request handlers share: their errors, the reading of a request's parameters, and
// the pieces of reply they all write.

#include "Catalogue.h"
#include "ContentService.h"
#include "RequestError.h"
#include "ResponseWriter.h"
#include "UnicodeText.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// Characters of a personal text drawn on a picture; the client learns it at start-up.
inline constexpr std::size_t kPersonalTextLength = 40;
inline constexpr const char* kPersonalTextLimitSetting = "personalTextMaxLength";

// Texts a request stores are bounded in bytes as well as in characters: four bytes a character
// is any letter of any script in UTF-8; only long runs of combined characters (accents
// stacked on one letter, family emoji) meet it first.
inline constexpr std::size_t kStoredBytesPerCharacter = 4;

// About what a row costs beside the texts it holds, for the store's budget.
inline constexpr std::int64_t kRowBytes = 256;

// Shared limits count over a day that slides with the time.
inline constexpr std::int64_t kDay = 24 * 3600;

/// Whole seconds of a wait, rounded up.
std::int64_t secondsOf(std::chrono::milliseconds wait);
/// Seconds since the epoch.
std::int64_t wallClockSeconds();
/// This host's name as a file name may hold it.
std::string hostName();

/// The stream has no escapes: anything quoted back from a request must lose its separators.
/// Texts stay UTF-8, which the client reads.
std::string wireSafe(const std::string& text);
/// What a bad value is called in a message: short and printable.
std::string quote(const std::string& value);
/// How a parameter is called in a message the user reads.
std::string label(const std::string& key);

/// Whether a text parameter may be empty, and whether it may hold line breaks.
enum class Empty { Allowed, Refused };
enum class Lines { One, Many };

class Args {
  public:
    explicit Args(const ContentService::Params& p) : p_(p) {}

    const std::string* find(const std::string& key) const {
        auto it = p_.find(key);
        return it == p_.end() ? nullptr : &it->second;
    }
    bool has(const std::string& key) const { return find(key) != nullptr; }

    /// A UTF-8 text without control characters (line breaks and tabs allowed in Lines::Many) of
    /// at most maxLength characters.
    std::string text(const std::string& key, std::size_t maxLength, Empty empty = Empty::Allowed,
                     Lines lines = Lines::One) const {
        const std::string* v = find(key);
        if (!v)
            fail(kBadParameter, "The request has no " + key + ".");
        return check(key, *v, maxLength, empty, lines);
    }
    std::string optionalText(const std::string& key, std::size_t maxLength,
                             const std::string& fallback = {}, Lines lines = Lines::One) const {
        const std::string* v = find(key);
        return v ? check(key, *v, maxLength, Empty::Allowed, lines) : fallback;
    }
    /// text(), bounded in bytes too: at most kStoredBytesPerCharacter per character.
    std::string storedText(const std::string& key, std::size_t maxLength,
                           Empty empty = Empty::Allowed, Lines lines = Lines::One) const {
        std::string v = text(key, maxLength, empty, lines);
        checkBytes(key, v, maxLength * kStoredBytesPerCharacter);
        return v;
    }
    std::string optionalStoredText(const std::string& key, std::size_t maxLength) const {
        std::string v = optionalText(key, maxLength);
        checkBytes(key, v, maxLength * kStoredBytesPerCharacter);
        return v;
    }
    static void checkBytes(const std::string& key, const std::string& v, std::size_t maxBytes) {
        if (v.size() > maxBytes)
            fail(kBadParameter, "The " + label(key) + " is too long (" + std::to_string(v.size()) +
                                    " bytes; at most " + std::to_string(maxBytes) + ").");
    }
    int number(const std::string& key) const {
        const std::string* v = find(key);
        if (!v)
            fail(kBadParameter, "The request has no " + key + ".");
        return parse(key, *v);
    }
    int optionalNumber(const std::string& key, int fallback) const {
        const std::string* v = find(key);
        return v ? parse(key, *v) : fallback;
    }
    bool flag(const std::string& key, bool fallback) const {
        const std::string* v = find(key);
        if (!v)
            return fallback;
        if (*v == "1" || *v == "true" || *v == "YES" || *v == "yes")
            return true;
        if (*v == "0" || *v == "false" || *v == "NO" || *v == "no" || v->empty())
            return false;
        fail(kBadParameter, "The " + key + " " + quote(*v) + " is neither 1 nor 0.");
    }

    static int parse(const std::string& key, const std::string& v) {
        int value = 0;
        const char* begin = v.data();
        const char* end = v.data() + v.size();
        if (begin != end && *begin == '+')
            ++begin;
        auto [ptr, ec] = std::from_chars(begin, end, value);
        if (v.empty() || ec != std::errc() || ptr != end)
            fail(kBadParameter, "The " + key + " " + quote(v) + " is not a whole number.");
        return value;
    }

  private:
    static std::string check(const std::string& key, const std::string& v, std::size_t maxLength,
                             Empty empty, Lines lines) {
        if (empty == Empty::Refused && v.empty())
            fail(kBadParameter, "Please fill in the " + label(key) + ".");
        checkText(key, v, maxLength, lines);
        return v;
    }

  public:
    static void checkText(const std::string& key, const std::string& v, std::size_t maxLength,
                          Lines lines) {
        const bool multiline = lines == Lines::Many;
        const auto problem = UnicodeText::check(v, maxLength, multiline);
        if (!problem)
            return;
        switch (*problem) {
        case UnicodeText::Problem::InvalidUtf8:
            fail(kBadParameter, "The " + label(key) + " is not readable text (not UTF-8).");
        case UnicodeText::Problem::ControlCharacter:
            fail(kBadParameter, "The " + label(key) + " holds a control character" +
                                    (multiline ? "." : " or a line break.") +
                                    " Please write letters, digits and signs only.");
        case UnicodeText::Problem::TooLong:
            break;
        }
        fail(kBadParameter,
             "The " + label(key) + " is longer than " + std::to_string(maxLength) + " characters.");
    }

  private:
    const ContentService::Params& p_;
};

/// The positive item id under key.
int itemId(const Args& args, const std::string& key);
/// The MIME type of a tone's format.
std::string toneMime(std::string_view format);

/// The header of a picture page, up to and with its count of entries: id, title, the first
/// index shown and the total, then the page size, page number, page count and count, three
/// zeros, the row height and the count again.
void writePictureHeader(ResponseWriter& w, int id, std::string_view title, int first, int total,
                        int size, int count, int rowHeight);
/// One picture of a picture page: its id, name, op code and thumbnail, the PNG's length first.
void writePictureRow(ResponseWriter& w, const Catalogue& catalogue, const Picture& p);
/// A list of menu commands with their count, submenus and tickers written out.
void writeCommands(ResponseWriter& w, const std::vector<Command>& list, const Catalogue& catalogue);

} // namespace service
