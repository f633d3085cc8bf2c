/*
 * Holds what the request handlers share: raising errors, making values fit for replies and file
 * names, and writing pieces of a reply. The fail functions throw a RequestError and do not return,
 * so a caller needs no return after them. The writers append to the caller's ResponseWriter in a
 * fixed order, so adding, dropping or moving a field changes what a client has to read.
 */
#include "HandlerSupport.h"

#include "UsageLimits.h"

#include <algorithm>
#include <map>
#include <unistd.h>

namespace service {

[[noreturn]] void fail(int code, const std::string& message) {
    throw RequestError(code, message);
}

// limit is a whole sentence with its full stop, since the advice to retry follows it as a second
// one.
[[noreturn]] void failLimit(const std::string& limit, std::int64_t retrySeconds) {
    fail(kLimited, limit + " Please try again " + retryText(retrySeconds) + ".");
}

[[noreturn]] void failUnknownRequest(int requestId) {
    fail(kBadParameter, "The server does not know request id " + std::to_string(requestId) + ".");
}

std::int64_t secondsOf(std::chrono::milliseconds wait) {
    // Adding 999 rounds up: 1 ms gives 1 second and 1001 ms gives 2, so nobody is told to retry
    // too early.
    return (wait.count() + 999) / 1000;
}

std::int64_t wallClockSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string hostName() {
    char name[256] = {};
    // One byte less than the zeroed buffer is offered, so the name stays terminated even when it
    // is cut.
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "localhost";
    std::string out = name;
    // A slash would split the path, and a dash separates host name and process id in the outbox's
    // temporary names.
    for (char& c : out)
        if (c == '/' || c == '-')
            c = '_';
    return out;
}

std::string wireSafe(const std::string& text) {
    std::string line = text;
    // Line breaks become spaces first, so words on two lines stay apart.
    std::replace(line.begin(), line.end(), '\n', ' ');
    return UnicodeText::quotable(line, line.size());
}

std::string quote(const std::string& value) {
    return "\"" + UnicodeText::quotable(value, 40) + "\"";
}

std::string label(const std::string& key) {
    static const std::map<std::string, std::string> labels = {
        {"from", "sender's name"},
        {"to", "recipient"},
        {"msg", "message"},
        {"imagename", "name"},
        {"feedback", "feedback text"},
        {"rendertext", "personal text"},
        {"searchtext", "search text"},
    };
    auto it = labels.find(key);
    return it == labels.end() ? key : it->second;
}

int itemId(const Args& args, const std::string& key) {
    const int id = args.number(key);
    if (id <= 0)
        fail(kBadParameter, "The " + key + " must be a positive number.");
    return id;
}

std::string toneMime(std::string_view format) {
    if (format == "mp3")
        return "audio/mpeg";
    if (format == "mid")
        return "audio/midi";
    return "audio/wav";
}

// size must not be 0, as it divides. With first 20, total 45 and size 10, the page number is 20 /
// 10 = 2 and the page count (45 + 9) / 10 = 5.
void writePictureHeader(ResponseWriter& w, int id, std::string_view title, int first, int total,
                        int size, int count, int rowHeight) {
    w.integer(id).string(title).integer(first).integer(total);
    w.integer(size)
        .integer(first / size)
        .integer((total + size - 1) / size)
        .integer(count)
        .integer(0)
        .integer(0)
        .integer(0);
    w.integer(rowHeight).integer(count);
}

void writePictureRow(ResponseWriter& w, const Catalogue& catalogue, const Picture& p) {
    const std::string thumb = catalogue.thumbnail(p);
    w.string(std::to_string(p.id))
        .string(p.name)
        .integer(p.opCode)
        .integer(static_cast<std::int64_t>(thumb.size()));
    w.bytes(thumb);
}

// A type the switch does not list gets its type and tag and nothing more. A submenu is written by
// this same function, its own count first, so menus can nest.
void writeCommands(ResponseWriter& w, const std::vector<Command>& list,
                   const Catalogue& catalogue) {
    w.integer(static_cast<std::int64_t>(list.size()));
    for (const Command& c : list) {
        w.integer(c.type).string(c.tag);
        switch (c.type) {
        case 1:
        case 4:
        case 7:
        case 59:
            w.string(c.text).integer(c.number);
            break;
        case 2:
            w.string("search").string(c.text).integer(c.number);
            break;
        case 5:
            w.string(c.text).string(c.body);
            break;
        case 8:
            w.string(c.text)
                .integer(c.number)
                .integer(c.editType)
                .integer(c.minLength)
                .integer(c.maxLength)
                .string(c.body);
            break;
        case 13:
            w.string(c.text);
            writeCommands(w, c.submenu, catalogue);
            break;
        case 57:
            w.string(c.text).integer(static_cast<std::int64_t>(c.ticker.size()));
            for (const Command::TickerEntry& e : c.ticker) {
                // An image the catalogue does not have is sent as empty data, not left out, so the
                // entry keeps its four fields.
                const NamedImage* img = catalogue.image(e.imageName);
                w.integer(34)
                    .string(e.refId)
                    .string(e.imageName)
                    .data(img ? catalogue.imageBytes(*img) : std::string());
            }
            break;
        default:
            break;
        }
    }
}

} // namespace service
