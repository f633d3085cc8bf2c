#include "ContentService.h"

#include "DurableFile.h"
#include "ImageCodec.h"
#include "MailMessage.h"
#include "ResponseWriter.h"
#include "TextPainter.h"
#include "TrustedProxies.h"
#include "UnicodeText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

enum ErrorCode {
    kInternal = 1,
    kBadParameter = 2,
    kUnknownSubscriber = 3,
    kNotFound = 4,
    kRefused = 5,
    kBadUpload = 6,
    kLimited = 7,
};

struct RequestError : std::runtime_error {
    RequestError(int code, const std::string& message) : std::runtime_error(message), code(code) {}
    int code;
};

// Characters of a personal text drawn on a picture; the client learns it at start-up.
constexpr std::size_t kPersonalTextLength = 40;
constexpr const char* kPersonalTextLimitSetting = "personalTextMaxLength";

// Texts a request stores are bounded in bytes as well as in characters: four bytes a character
// is any letter of any script in UTF-8; only long runs of combined characters (accents
// stacked on one letter, family emoji) meet it first.
constexpr std::size_t kStoredBytesPerCharacter = 4;

// About what a row costs beside the texts it holds, for the store's budget.
constexpr std::int64_t kRowBytes = 256;

// A search text is a few words typed into a field.
constexpr std::size_t kSearchTextLength = 100;
// A page of search results: tones and pictures mixed, paged like a picture page.
constexpr int kSearchPageLayout = 4;
constexpr int kSearchRowHeight = 60;

[[noreturn]] void fail(int code, const std::string& message) {
    throw RequestError(code, message);
}

// The header of a picture page, up to and with its count of entries: id, title, the first
// index shown and the total, then the page size, page number, page count and count, three
// zeros, the row height and the count again.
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

// One picture of a picture page: its id, name, op code and thumbnail, the PNG's length first.
void writePictureRow(ResponseWriter& w, const Catalogue& catalogue, const Picture& p) {
    const std::string thumb = catalogue.thumbnail(p);
    w.string(std::to_string(p.id))
        .string(p.name)
        .integer(p.opCode)
        .integer(static_cast<std::int64_t>(thumb.size()));
    w.bytes(thumb);
}

// A limit was met: what it is, and when to try again.
[[noreturn]] void failLimit(const std::string& limit, std::int64_t retrySeconds) {
    fail(kLimited, limit + " Please try again " + retryText(retrySeconds) + ".");
}

std::int64_t secondsOf(std::chrono::milliseconds wait) {
    return (wait.count() + 999) / 1000;
}

// Shared limits count over a day that slides with the time.
constexpr std::int64_t kDay = 24 * 3600;

std::size_t drawnCacheBytes(const UsageLimits& limits) {
    return static_cast<std::size_t>(std::max<std::int64_t>(limits.drawnPictureCacheBytes, 0));
}
// The pictures texts are drawn on, decoded (460 KB each at 320 x 480): a quarter of the bytes
// of the drawn ones, enough for every picture of a category offered for personal texts.
std::size_t sourceCacheBytes(const UsageLimits& limits) {
    return drawnCacheBytes(limits) / 4;
}

std::int64_t wallClockSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A request id this server does not serve, or does not announce in this configuration.
[[noreturn]] void failUnknownRequest(int requestId) {
    fail(kBadParameter, "The server does not know request id " + std::to_string(requestId) + ".");
}

// The stream has no escapes: anything quoted back from a request must lose its separators.
// Texts stay UTF-8, which the client reads.
std::string wireSafe(const std::string& text) {
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    return UnicodeText::quotable(line, line.size());
}

// What a bad value is called in a message: short and printable.
std::string quote(const std::string& value) {
    return "\"" + UnicodeText::quotable(value, 40) + "\"";
}

// How a parameter is called in a message the user reads.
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

class Args {
  public:
    explicit Args(const ContentService::Params& p) : p_(p) {}

    const std::string* find(const std::string& key) const {
        auto it = p_.find(key);
        return it == p_.end() ? nullptr : &it->second;
    }
    bool has(const std::string& key) const { return find(key) != nullptr; }

    /// A UTF-8 text without control characters (line breaks and tabs allowed when multiline) of
    /// at most maxLength characters.
    std::string text(const std::string& key, std::size_t maxLength, bool allowEmpty = true,
                     bool multiline = false) const {
        const std::string* v = find(key);
        if (!v)
            fail(kBadParameter, "The request has no " + key + ".");
        return check(key, *v, maxLength, allowEmpty, multiline);
    }
    std::string optionalText(const std::string& key, std::size_t maxLength,
                             const std::string& fallback = {}, bool multiline = false) const {
        const std::string* v = find(key);
        return v ? check(key, *v, maxLength, true, multiline) : fallback;
    }
    /// text(), bounded in bytes too: at most kStoredBytesPerCharacter per character.
    std::string storedText(const std::string& key, std::size_t maxLength, bool allowEmpty = true,
                           bool multiline = false) const {
        std::string v = text(key, maxLength, allowEmpty, multiline);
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
                             bool allowEmpty, bool multiline) {
        if (!allowEmpty && v.empty())
            fail(kBadParameter, "Please fill in the " + label(key) + ".");
        checkText(key, v, maxLength, multiline);
        return v;
    }

  public:
    static void checkText(const std::string& key, const std::string& v, std::size_t maxLength,
                          bool multiline) {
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

int itemId(const Args& args, const std::string& key) {
    const int id = args.number(key);
    if (id <= 0)
        fail(kBadParameter, "The " + key + " must be a positive number.");
    return id;
}

std::string tone_mime(std::string_view format) {
    if (format == "mp3")
        return "audio/mpeg";
    if (format == "mid")
        return "audio/midi";
    return "audio/wav";
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "localhost";
    std::string out = name;
    for (char& c : out)
        if (c == '/' || c == '-')
            c = '_';
    return out;
}

} // namespace

/// Holds a generation for the request under way on this thread: a reload meanwhile changes
/// nothing the request sees, and the old generation lives until its last request ends.
class ContentService::Pin {
  public:
    explicit Pin(const ContentService& service) : outer_(pinned) {
        std::lock_guard lock(service.generationMutex_);
        pinned = {&service, service.current_};
    }
    ~Pin() { pinned = std::move(outer_); }
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

    struct Held {
        const ContentService* service = nullptr;
        std::shared_ptr<Generation> generation;
    };
    static thread_local Held pinned;

  private:
    Held outer_;
};
thread_local ContentService::Pin::Held ContentService::Pin::pinned;

std::unique_ptr<ContentService::Generation>
ContentService::makeGeneration(std::shared_ptr<const Catalogue> catalogue, bool withSearch,
                               std::string& error) {
    auto g = std::make_unique<Generation>();
    g->catalogue = std::move(catalogue);
    if (withSearch) {
        g->searchIndex = SearchIndex::build(*g->catalogue, error);
        if (!g->searchIndex)
            return nullptr;
    }
    return g;
}

ContentService::Generation& ContentService::generation() const {
    if (Pin::pinned.service == this)
        return *Pin::pinned.generation;
    // Outside a request (start-up, the sweep): the current one, which only a reload replaces.
    std::lock_guard lock(generationMutex_);
    return *current_;
}

bool ContentService::replaceCatalogue(std::shared_ptr<const Catalogue> catalogue,
                                      std::string& error) {
    if (!catalogue) {
        error = "no catalogue";
        return false;
    }
    // A server that found it could not search at start does not begin to on a reload.
    std::unique_ptr<Generation> next;
    {
        std::string why;
        next = makeGeneration(std::move(catalogue), options_.announceSearch, why);
        if (!next) {
            error = "its search index cannot be built: " + why;
            return false;
        }
    }
    next->drawnPictures.setMaxBytes(drawnCacheBytes(limiter_.limits()));
    next->sourcePictures.setMaxBytes(sourceCacheBytes(limiter_.limits()));
    std::shared_ptr<Generation> old;
    {
        std::lock_guard lock(generationMutex_);
        old = std::exchange(current_, std::shared_ptr<Generation>(std::move(next)));
    }
    return true; // old goes here, or with the last request still holding it
}

ContentService::ContentService(std::shared_ptr<const Catalogue> catalogue, Database& db,
                               Options options)
    : db_(db), options_(std::move(options)), limiter_(options_.limits) {
    std::string error;
    current_ = makeGeneration(catalogue, options_.announceSearch, error);
    if (!current_) {
        std::fprintf(stderr, "quilloras-content-server: %s; search is not offered\n",
                     error.c_str());
        options_.announceSearch = false;
        current_ = makeGeneration(std::move(catalogue), false, error);
    }
    current_->drawnPictures.setMaxBytes(drawnCacheBytes(options_.limits));
    current_->sourcePictures.setMaxBytes(sourceCacheBytes(options_.limits));
    // A gift cut short (a crash, a full disk) leaves ".NAME.eml.HOST-PID.tmp"; it was never
    // recorded. Servers may share the outbox, so only what no running writer can still be
    // renaming goes: this host's files of processes that are gone, an hour-old one of
    // another host, and those of the older name without a writer (".NAME.eml.tmp").
    std::error_code ec;
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (std::filesystem::directory_iterator it(options_.outbox, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto eml = name.rfind(".eml.");
        if (name.size() < 9 || name.front() != '.' || eml == std::string::npos ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        // Empty in the older name, where ".eml." is the start of ".eml.tmp".
        const std::string writer = eml + 5 >= name.size() - 4
                                       ? std::string()
                                       : name.substr(eml + 5, name.size() - 9 - eml);
        const auto dash = writer.rfind('-');
        bool stale = writer.empty();
        if (!stale && dash != std::string::npos && writer.substr(0, dash) == hostName()) {
            const long pid = std::strtol(writer.c_str() + dash + 1, nullptr, 10);
            stale = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        } else if (!stale) {
            std::error_code timeError;
            const auto written = it->last_write_time(timeError);
            stale = !timeError && written < hourAgo;
        }
        if (stale) {
            std::error_code removeError;
            std::filesystem::remove(it->path(), removeError);
        }
    }
}

void ContentService::sweep() {
    try {
        const auto cutoff = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch() -
                                options_.newSubscriberLifetime)
                                .count();
        // A batch at a time, each in a transaction of its own, so that a request meanwhile
        // waits for one batch at most, and a stopping server for no more. After each, a pause as
        // long as it took: the store is the requests' half the time, and a lock just let go is
        // not taken again before those waiting for it.
        constexpr std::size_t kBatch = 100;
        std::int64_t n = 0;
        for (std::int64_t batch = 0; !sweepStopped_;) {
            const auto started = std::chrono::steady_clock::now();
            batch = db_.sweepSubscribers(cutoff, kBatch);
            n += batch;
            if (batch < static_cast<std::int64_t>(kBatch))
                break;
            std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(
                std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1)));
        }
        if (n > 0)
            std::fprintf(stderr,
                         "quilloras-content-server: %lld subscribers who never came back removed\n",
                         static_cast<long long>(n));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quilloras-content-server: sweep of subscribers failed: %s\n",
                     e.what());
    }
    try {
        const auto cutoff =
            std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::system_clock::now().time_since_epoch() - options_.uploadLifetime)
                .count();
        if (const auto n = db_.sweepUploads(cutoff); n > 0)
            std::fprintf(stderr, "quilloras-content-server: %lld recordings never named removed\n",
                         static_cast<long long>(n));
        // Every shared limit counts over a day: older counts are of no more use.
        db_.sweepQuotas(wallClockSeconds() - kDay);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quilloras-content-server: sweep failed: %s\n", e.what());
    }
}

std::string ContentService::errorBody(int code, const std::string& message) {
    ResponseWriter w;
    w.integer(code).string(wireSafe(message));
    return std::move(w).take();
}

void ContentService::reloadLimits(const UsageLimits& limits) {
    limiter_.reload(limits);
    generation().drawnPictures.setMaxBytes(drawnCacheBytes(limits));
    generation().sourcePictures.setMaxBytes(sourceCacheBytes(limits));
}

ContentService::Reply ContentService::handle(const Params& params,
                                             const std::string& clientAddress) {
    const Pin pin(*this);
    Reply reply;
    try {
        Args args(params);
        if (!args.has("requestid"))
            fail(kBadParameter, "The request has no requestid.");
        reply.requestId = args.number("requestid");
        if (const std::string* sub = args.find("subscriberid"))
            reply.subscriber = *sub;
        Reply r = dispatch(reply.requestId, params, clientAddress);
        reply.body = std::move(r.body);
        if (!r.subscriber.empty())
            reply.subscriber = r.subscriber;
    } catch (const RequestError& e) {
        reply.errorCode = e.code;
        reply.body = errorBody(e.code, e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quilloras-content-server: request %d failed: %s\n", reply.requestId,
                     e.what());
        reply.errorCode = kInternal;
        reply.body = errorBody(
            kInternal, "The server could not complete the request. Please try again later.");
    }
    return reply;
}

bool ContentService::needsDatabase(const Params& params) const {
    auto number = [&](const char* key) -> std::optional<int> {
        const auto it = params.find(key);
        if (it == params.end())
            return std::nullopt;
        int n = 0;
        const std::string& v = it->second;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (ec != std::errc() || end != v.data() + v.size())
            return std::nullopt;
        return n;
    };
    const auto requestId = number("requestid");
    // Anything not plainly one of the requests below may need it: asking the database
    // threads is always right, only slower.
    if (!requestId)
        return true;
    const auto subscriber = params.find("subscriberid");
    if (*requestId == 0 || subscriber == params.end() || !db_.knownSubscriber(subscriber->second))
        return true;
    switch (*requestId) {
    case 4:
    case 69:
    case 134:
    case kSearchRequestId:
        return false;
    case 2: {
        // A catalogue item's file or picture; a voice tone is in the database.
        const Pin pin(*this);
        const auto id = number("imageid");
        return !id || (!catalogue_->tone(*id) && !catalogue_->picture(*id));
    }
    default:
        return true;
    }
}

std::string ContentService::requireSubscriber(const Params& params) {
    Args args(params);
    const std::string id = args.text("subscriberid", 32, false);
    if (!db_.subscriberExists(id))
        // Its own code: the client offers a first contact on it, and on nothing else.
        fail(kUnknownSubscriber, "This handset is not known to the server.");
    return id;
}

std::int64_t ContentService::outboxBytes() const {
    std::int64_t bytes = 0;
    std::error_code ec;
    // With the mail delivery's directories: what was sent or failed is kept there.
    for (std::filesystem::recursive_directory_iterator it(options_.outbox, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code sizeError;
        if (!it->is_regular_file(sizeError))
            continue;
        const auto size = it->file_size(sizeError);
        if (!sizeError)
            bytes += static_cast<std::int64_t>(size);
    }
    return bytes;
}

void ContentService::requireRoom(std::int64_t bytes) {
    if (options_.maxStoreBytes <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    bool measure = false;
    {
        std::lock_guard lock(budgetMutex_);
        if (!budgetMeasuring_ &&
            (!budgetMeasuredAt_ || now - *budgetMeasuredAt_ >= kBudgetMeasureInterval))
            budgetMeasuring_ = measure = true;
    }
    if (measure) {
        // Outside the lock: other writes go on against the last figure meanwhile, and a store
        // that does not answer holds up only this one (whose write would fail anyway).
        std::optional<std::int64_t> measured;
        try {
            measured = db_.storeBytes() + outboxBytes();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quilloras-content-server: the store's size is unknown: %s\n",
                         e.what());
        }
        std::lock_guard lock(budgetMutex_);
        budgetMeasuring_ = false;
        budgetMeasuredAt_ = now;
        if (measured) {
            budgetMeasured_ = *measured;
            budgetAdded_ = 0;
        }
    }
    std::lock_guard lock(budgetMutex_);
    const std::int64_t held = budgetMeasured_ + budgetAdded_;
    // Full is full for every write alike: once the room left would not take the largest one
    // (an upload and its tone), nothing more is kept, not even a small row.
    const auto reserve = static_cast<std::int64_t>(options_.maxUploadBytes) * 3 + kRowBytes;
    const bool full = held + std::max(bytes, reserve) > options_.maxStoreBytes;
    if (full != budgetFull_) {
        budgetFull_ = full;
        if (full)
            std::fprintf(stderr,
                         "quilloras-content-server: the store holds %lld bytes, at its budget of "
                         "%lld (--max-store-bytes): writes are refused, reads go on\n",
                         static_cast<long long>(held),
                         static_cast<long long>(options_.maxStoreBytes));
        else
            std::fprintf(stderr, "quilloras-content-server: the store is below its budget again\n");
    }
    if (full)
        fail(kInternal, "The server's storage is full, so it cannot keep anything new now; what "
                        "you have is still there. Please try again later.");
    budgetAdded_ += bytes;
}

ContentService::Reply ContentService::dispatch(int requestId, const Params& params,
                                               const std::string& client) {
    Args args(params);
    Reply r;
    if (requestId == 0) {
        const std::string appId = args.storedText("appid", 64, false);
        const std::string versionId = args.storedText("versionid", 64, false);
        const std::string deviceId = args.storedText("deviceid", 128, false);
        args.optionalStoredText("devicetag", 64);
        args.optionalStoredText("mdn", 32);
        args.optionalStoredText("platform", 64);
        for (const char* key :
             {"displaywidth", "displayheight", "appresversion", "billingtype", "credits"})
            args.optionalNumber(key, 0);
        if (!client.empty())
            if (const auto wait = limiter_.firstContacts.take(TrustedProxies::limitKey(client)))
                failLimit("New handsets from your network address are limited to " +
                              std::to_string(limiter_.limits().firstContactsPerAddressPerHour) +
                              " an hour.",
                          secondsOf(*wait));
        requireRoom(kRowBytes * 4 +
                    static_cast<std::int64_t>(appId.size() + versionId.size() + deviceId.size()));
        r.subscriber = db_.createSubscriber({.deviceId = deviceId,
                                             .appId = appId,
                                             .versionId = versionId,
                                             .credits = catalogue_->startingCredits(),
                                             .favourites = catalogue_->favourites()});
        r.body = startup(r.subscriber);
        return r;
    }
    const std::string subscriber = requireSubscriber(params);
    r.subscriber = subscriber;
    switch (requestId) {
    case 1:
        db_.touchSubscriber(subscriber);
        r.body = startup(subscriber);
        break;
    case 2:
        r.body = media(subscriber, params, client);
        break;
    case 3:
        r.body = debit(subscriber, params);
        break;
    case 4:
        r.body = categoryPage(params);
        break;
    case 5:
        r.body = listPage(subscriber, params);
        break;
    case 9:
        r.body = surveyAnswer(subscriber, params, client);
        break;
    case 10:
        r.body = feedback(subscriber, params, client);
        break;
    case 69:
        r.body = survey(params);
        break;
    case 134:
        r.body = toneInfo(params);
        break;
    case 135:
        r.body = likeIt(subscriber, params);
        break;
    case 136:
        r.body = gift(subscriber, params, client);
        break;
    case kFavoriteEditRequestId:
        if (!options_.announceFavoriteEdit)
            failUnknownRequest(requestId);
        r.body = favoriteEdit(subscriber, params);
        break;
    case kFavoritePicturesRequestId:
        if (!options_.announceFavoriteEdit)
            failUnknownRequest(requestId);
        r.body = favoritePictures(subscriber, params);
        break;
    case kSearchRequestId:
        if (!searchIndex_)
            failUnknownRequest(requestId);
        r.body = search(params);
        break;
    default:
        failUnknownRequest(requestId);
    }
    return r;
}

std::string ContentService::startup(const std::string& subscriber) {
    ResponseWriter w;
    w.integer(0).string(subscriber).string(catalogue_->userName());
    // The personal text's limit is the server's own, so the client's field counts against it.
    auto settings = catalogue_->settings();
    std::erase_if(settings, [](const auto& kv) { return kv.first == kPersonalTextLimitSetting; });
    settings.emplace_back(kPersonalTextLimitSetting, std::to_string(kPersonalTextLength));
    // Requests beyond the base protocol are offered here and nowhere else.
    if (options_.announceFavoriteEdit) {
        settings.emplace_back("favoriteEditRequestId", std::to_string(kFavoriteEditRequestId));
        settings.emplace_back("favoritePicturesRequestId",
                              std::to_string(kFavoritePicturesRequestId));
    }
    if (searchIndex_)
        settings.emplace_back("searchRequestId", std::to_string(kSearchRequestId));
    w.integer(static_cast<std::int64_t>(settings.size()));
    for (const auto& [key, value] : settings)
        w.string(key).string(value);
    w.integer(static_cast<std::int64_t>(catalogue_->images().size()));
    for (const NamedImage& img : catalogue_->images())
        w.string(img.name).data(catalogue_->imageBytes(img));
    if (searchIndex_) {
        // A server that searches offers it first on the main menu, where users look for it.
        std::vector<Command> root;
        root.reserve(catalogue_->root().size() + 1);
        Command search;
        search.type = 2;
        search.text = "Search";
        search.number = 1;
        root.push_back(std::move(search));
        root.insert(root.end(), catalogue_->root().begin(), catalogue_->root().end());
        writeCommands(w, root, *catalogue_);
    } else {
        writeCommands(w, catalogue_->root(), *catalogue_);
    }
    return std::move(w).take();
}

std::string ContentService::categoryPage(const Params& params) {
    Args args(params);
    const int id = args.number("categoryid");
    const int start = args.optionalNumber("startindex", 0);
    if (start < 0)
        fail(kBadParameter, "The startindex must not be negative.");
    const Category* c = catalogue_->category(id);
    if (!c)
        fail(kNotFound, "There is no category " + std::to_string(id) + ".");
    // Only picture pages differ by start index, and a start beyond the end is the empty page.
    const int key = c->layout == Category::Layout::Pictures
                        ? std::min(start, static_cast<int>(c->items.size()))
                        : 0;
    Generation& g = generation();
    {
        std::shared_lock lock(g.pagesMutex);
        auto it = g.pages.find({id, key});
        if (it != g.pages.end())
            return *it->second;
    }
    auto page = std::make_shared<const std::string>(buildCategoryPage(*c, key));
    std::unique_lock lock(g.pagesMutex);
    if (g.pages.size() < kMaxCachedPages)
        g.pages.emplace(std::make_pair(id, key), page);
    return *page;
}

std::string ContentService::buildCategoryPage(const Category& category, int start) {
    const Category* c = &category;
    ResponseWriter w;
    w.integer(0).integer(static_cast<int>(c->layout));
    switch (c->layout) {
    case Category::Layout::Commands:
        writeCommands(w, c->commands, *catalogue_);
        w.string(c->title).integer(c->id);
        break;
    case Category::Layout::Pictures: {
        const auto total = static_cast<int>(c->items.size());
        const int size = catalogue_->pageSize();
        const int first = std::min(start, total);
        const int count = std::min(size, total - first);
        writePictureHeader(w, c->id, c->title, first, total, size, count, c->rowHeight);
        for (int i = first; i < first + count; ++i) {
            const Picture* p = catalogue_->picture(c->items[static_cast<std::size_t>(i)]);
            writePictureRow(w, *catalogue_, *p);
        }
        break;
    }
    case Category::Layout::Tones:
        w.integer(c->id)
            .string(c->title)
            .integer(static_cast<std::int64_t>(c->items.size()))
            .integer(0)
            .integer(0)
            .integer(0);
        w.integer(static_cast<std::int64_t>(c->items.size()));
        // A large category lists tones of consecutive ids, mostly: the one after the last
        // found is tried before all are searched again.
        const auto& tones = catalogue_->tones();
        auto at = tones.end();
        for (int item : c->items) {
            if (at != tones.end())
                ++at;
            if (at == tones.end() || at->first != item)
                at = std::lower_bound(tones.begin(), tones.end(), item,
                                      [](const auto& tone, int id) { return tone.first < id; });
            const Tone& t = at->second;
            w.integer(1).string(std::to_string(t.id)).string(t.title);
        }
        break;
    }
    return std::move(w).take();
}

// Adds a tone or a picture to the subscriber's favourites or takes it out; the reply says where
// it now is («0|1|text|» in the favourites, «0|0|text|» not), so asking twice is harmless.
std::string ContentService::favoriteEdit(const std::string& subscriber, const Params& params) {
    Args args(params);
    const int id = itemId(args, "imageid");
    const std::string favorite = args.text("favorite", 1, false);
    if (favorite != "0" && favorite != "1")
        fail(kBadParameter, "The favorite must be 1 (add) or 0 (remove).");
    std::string title;
    if (const Tone* t = catalogue_->tone(id))
        title = t->title;
    else if (const Picture* p = catalogue_->picture(id))
        title = p->name;
    else if (auto v = db_.voiceTone(id); v && v->owner == subscriber)
        title = v->name;
    else
        fail(kNotFound, "There is no tone or picture " + std::to_string(id) + ".");
    const std::string item = std::to_string(id);
    ResponseWriter w;
    if (favorite == "1") {
        requireRoom(kRowBytes);
        db_.addListItem(subscriber, Database::List::Favourites, item);
        w.integer(0).integer(1).string(wireSafe(title + " is in your favourites."));
    } else {
        db_.removeListItem(subscriber, Database::List::Favourites, item);
        w.integer(0).integer(0).string(wireSafe(title + " is no longer in your favourites."));
    }
    return std::move(w).take();
}

// The pictures among the favourites, as one page of pictures that holds them all. The
// favourites list itself (request 5) stays a page of tones, as every client reads it.
std::string ContentService::favoritePictures(const std::string& subscriber, const Params& params) {
    Args args(params);
    const int refId = args.optionalNumber("refid", 0);
    std::vector<const Picture*> pictures;
    for (const std::string& item : db_.listItems(subscriber, Database::List::Favourites)) {
        int id = 0;
        std::from_chars(item.data(), item.data() + item.size(), id);
        if (const Picture* p = catalogue_->picture(id))
            pictures.push_back(p);
    }
    const auto count = static_cast<std::int64_t>(pictures.size());
    ResponseWriter w;
    w.integer(0).integer(2);
    w.integer(refId).string("Favourites").integer(0).integer(count);
    w.integer(count).integer(0).integer(1).integer(count).integer(0).integer(0).integer(0);
    w.integer(kFavoritePictureRowHeight).integer(count);
    for (const Picture* p : pictures) {
        writePictureRow(w, *catalogue_, *p);
    }
    return std::move(w).take();
}

// One page of the items matching the search text, tones and pictures mixed, best first: the
// header of a picture page (paging by start index as there), then each entry tagged with its
// command id and written as on a tone page (200) or a picture page (314).
std::string ContentService::search(const Params& params) {
    Args args(params);
    const std::string text = args.text("searchtext", kSearchTextLength);
    const int start = args.optionalNumber("startindex", 0);
    if (start < 0)
        fail(kBadParameter, "The startindex must not be negative.");
    const auto hits = searchIndex_->search(text);
    const auto total = static_cast<int>(hits->size());
    const int size = catalogue_->pageSize();
    const int first = std::min(start, total);
    const int count = std::min(size, total - first);
    ResponseWriter w;
    w.integer(0).integer(kSearchPageLayout);
    writePictureHeader(w, 0, "Search", first, total, size, count, kSearchRowHeight);
    for (int i = first; i < first + count; ++i) {
        const SearchIndex::Hit& hit = (*hits)[static_cast<std::size_t>(i)];
        if (hit.kind == SearchIndex::Hit::Kind::Tone) {
            const Tone* t = catalogue_->tone(hit.id);
            w.integer(200).integer(1).string(std::to_string(t->id)).string(t->title);
        } else {
            const Picture* p = catalogue_->picture(hit.id);
            w.integer(314);
            writePictureRow(w, *catalogue_, *p);
        }
    }
    return std::move(w).take();
}

std::string ContentService::listPage(const std::string& subscriber, const Params& params) {
    Args args(params);
    const int refId = args.number("refid");
    const std::string wishlist = args.text("wishlist", 1, false);
    if (wishlist != "0" && wishlist != "1")
        fail(kBadParameter, "The wishlist must be 1 (favourites) or 0 (own items).");
    const auto list = wishlist == "1" ? Database::List::Favourites : Database::List::OwnItems;
    struct Row {
        int type;
        std::string ref, title;
    };
    std::vector<Row> rows;
    for (const std::string& item : db_.listItems(subscriber, list)) {
        int id = 0;
        std::from_chars(item.data(), item.data() + item.size(), id);
        if (const Tone* t = catalogue_->tone(id))
            rows.push_back({1, item, t->title});
        else if (auto v = db_.voiceTone(id); v && v->owner == subscriber)
            rows.push_back({2, item, v->name});
    }
    ResponseWriter w;
    w.integer(0).integer(3).integer(refId).string(list == Database::List::Favourites ? "Favourites"
                                                                                     : "My Stuff");
    w.integer(static_cast<std::int64_t>(rows.size())).integer(0).integer(0).integer(0);
    w.integer(static_cast<std::int64_t>(rows.size()));
    for (const Row& r : rows)
        w.integer(r.type).string(r.ref).string(wireSafe(r.title));
    return std::move(w).take();
}

std::string ContentService::media(const std::string& subscriber, const Params& params,
                                  const std::string& client) {
    Args args(params);
    const int id = itemId(args, "imageid");
    // A tone request carries a parent id; a picture request a render text and credits.
    if (args.has("parentid"))
        return toneReply(subscriber, params, id);
    if (args.has("rendertext") || args.has("credits"))
        return pictureReply(params, id, client);
    if (catalogue_->picture(id))
        return pictureReply(params, id, client);
    return toneReply(subscriber, params, id);
}

std::string ContentService::toneReply(const std::string& subscriber, const Params& params, int id) {
    Args args(params);
    args.optionalNumber("parentid", -1);
    args.optionalText("extension", 16);
    args.flag("saving", false);
    ResponseWriter w;
    w.integer(0);
    if (const Tone* t = catalogue_->tone(id)) {
        const std::string bytes = catalogue_->toneBytes(*t);
        w.integer(t->contentType)
            .integer(t->credits)
            .string(std::to_string(t->id))
            .string(t->title)
            .string(t->description)
            .string(t->copyright);
        w.flag(true).integer(1).integer(0).flag(false);
        w.string(tone_mime(t->format))
            .string(std::to_string(t->id) + "." + std::string(t->format))
            .string("");
        w.string(t->format).string("tones").integer(30).data(bytes);
        return std::move(w).take();
    }
    const auto v = db_.voiceTone(id);
    if (!v || v->owner != subscriber)
        fail(kNotFound, "There is no tone " + std::to_string(id) + ".");
    const Tone* theme = catalogue_->tone(v->themeId);
    w.integer(theme ? theme->contentType : 11)
        .integer(theme ? theme->credits : 0)
        .string(std::to_string(v->id))
        .string(wireSafe(v->name))
        .string("Voice tone")
        .string("You");
    w.flag(true).integer(1).integer(0).flag(false);
    w.string("audio/wav").string(std::to_string(v->id) + ".wav").string("");
    w.string("wav").string("tones").integer(30).data(v->tone);
    return std::move(w).take();
}

std::string ContentService::pictureReply(const Params& params, int id, const std::string& client) {
    Args args(params);
    const Picture* p = catalogue_->picture(id);
    if (!p)
        fail(kNotFound, "There is no picture " + std::to_string(id) + ".");
    std::string extension = args.text("extension", 8, false);
    if (extension[0] != '.')
        extension = "." + extension;
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".jpeg")
        extension = ".jpg";
    if (extension != ".png" && extension != ".jpg")
        fail(kBadParameter, "Pictures come as .png or .jpg, not " + quote(extension) + ".");
    const std::string renderText = args.optionalText("rendertext", kPersonalTextLength);
    const bool saving = args.flag("saving", false);
    args.optionalNumber("credits", -1);

    // A picture saved as JPEG is previewed smaller, and saving fetches it again at full size.
    const bool preview = !saving && extension == ".png" && p->targetExtension != ".png";
    const bool wholeFile = renderText.empty() && extension == ".png" && !p->files.empty();
    // What has to be drawn is kept once drawn, the whole reply, and only drawing is limited.
    std::string drawnKey;
    if (!wholeFile) {
        drawnKey =
            std::to_string(id) + "|" + extension + "|" + (preview ? "p" : "w") + "|" + renderText;
        if (const auto kept = generation().drawnPictures.find(drawnKey))
            return *kept;
        if (!client.empty())
            if (const auto wait = limiter_.drawnPictures.take(TrustedProxies::limitKey(client)))
                failLimit("Pictures drawn for your network address are limited to " +
                              std::to_string(limiter_.limits().drawnPicturesPerAddressPerMinute) +
                              " a minute.",
                          secondsOf(*wait));
    }
    // A stored file goes out as it is, its size read from its header; only a picture with
    // something drawn on it is decoded or drawn, and encoded.
    std::string drawn;
    std::string_view bytes;
    std::pair<int, int> size;
    if (wholeFile) {
        const std::string* file =
            catalogue_->media(preview ? p->previewFile() : p->wallpaperFile());
        const auto header = file ? ImageCodec::pngSize(*file) : std::nullopt;
        if (!header)
            fail(kInternal, "The picture " + std::to_string(id) + " cannot be read.");
        size = *header;
        bytes = *file;
    } else {
        // Decoded or drawn once, then copied for each text.
        const std::string sourceKey = std::to_string(id) + (preview ? "|p" : "|w");
        auto source = generation().sourcePictures.find(sourceKey);
        if (!source) {
            auto made = catalogue_->pictureRaster(*p, preview);
            if (!made)
                fail(kInternal, "The picture " + std::to_string(id) + " cannot be read.");
            ImageCodec::BandedPng png = ImageCodec::encodeBandedPng(*made);
            source = std::make_shared<const SourcePicture>(
                SourcePicture{std::move(*made), std::move(png)});
            generation().sourcePictures.insert(sourceKey, source);
        }
        Raster raster = source->raster;
        const auto [first, end] = TextPainter::drawPersonalText(raster, renderText);
        drawn = extension == ".png" ? ImageCodec::encodePngChanged(raster, source->png, first, end)
                                    : ImageCodec::encodeJpeg(raster);
        size = {raster.width(), raster.height()};
        bytes = drawn;
    }
    ResponseWriter w;
    w.integer(0)
        .integer(p->contentType)
        .integer(p->credits)
        .string(std::to_string(p->id))
        .string(p->name)
        .string(p->description)
        .string(p->copyright);
    w.string(extension == ".png" ? "image/png" : "image/jpeg")
        .string(std::to_string(size.first))
        .string(std::to_string(size.second))
        .string("wallpaper")
        .string(std::to_string(p->opCode))
        .string("");
    w.string(extension).string(p->targetExtension);
    w.string("").string("").string("");
    w.data(bytes);
    std::string reply = std::move(w).take();
    if (!wholeFile)
        generation().drawnPictures.insert(drawnKey, std::make_shared<const std::string>(reply));
    return reply;
}

std::string ContentService::toneInfo(const Params& params) {
    Args args(params);
    const int id = itemId(args, "imageid");
    const Tone* t = catalogue_->tone(id);
    if (!t)
        fail(kNotFound, "There is no theme " + std::to_string(id) + " to record over.");
    const NamedImage* image = catalogue_->image("theme");
    if (!image && !catalogue_->images().empty())
        image = &catalogue_->images().front();
    ResponseWriter w;
    w.integer(0)
        .integer(t->minRecordTime)
        .integer(t->maxRecordTime)
        .string(std::to_string(t->id))
        .string(t->title)
        .integer(t->id)
        .data(image ? catalogue_->imageBytes(*image) : std::string());
    return std::move(w).take();
}

std::string ContentService::survey(const Params& params) {
    Args args(params);
    const int id = args.number("id");
    const Survey* s = catalogue_->survey(id);
    if (!s)
        fail(kNotFound, "There is no survey " + std::to_string(id) + ".");
    ResponseWriter w;
    w.integer(0)
        .string(std::to_string(s->id))
        .string(s->prompt)
        .integer(static_cast<std::int64_t>(s->choices.size()));
    for (const auto& [code, label] : s->choices)
        w.string(code).string(label);
    return std::move(w).take();
}

void ContentService::chargeAnswer(const std::string& subscriber, const std::string& client) {
    if (const auto wait = limiter_.answers.take(subscriber))
        failLimit("You may send " + std::to_string(limiter_.limits().answersPerHour) +
                      " feedback texts and survey answers an hour.",
                  secondsOf(*wait));
    if (client.empty())
        return;
    if (const auto wait = limiter_.answersByAddress.take(TrustedProxies::limitKey(client))) {
        limiter_.answers.refund(subscriber);
        failLimit("Feedback and survey answers from your network address are limited to " +
                      std::to_string(limiter_.limits().answersPerAddressPerHour) + " an hour.",
                  secondsOf(*wait));
    }
}

std::string ContentService::surveyAnswer(const std::string& subscriber, const Params& params,
                                         const std::string& client) {
    Args args(params);
    const int id = args.number("surveyid");
    const Survey* s = catalogue_->survey(id);
    if (!s)
        fail(kNotFound, "There is no survey " + std::to_string(id) + ".");
    const std::string answer = args.text("answer", 64, false);
    const bool known = std::any_of(s->choices.begin(), s->choices.end(),
                                   [&](const auto& c) { return c.first == answer; });
    if (!known)
        fail(kBadParameter,
             "The answer " + quote(answer) + " is not one of the choices of this survey.");
    requireRoom(kRowBytes + static_cast<std::int64_t>(answer.size()));
    chargeAnswer(subscriber, client);
    db_.recordSurveyAnswer(subscriber, id, answer);
    ResponseWriter w;
    w.integer(0).string(s->thanks);
    return std::move(w).take();
}

std::string ContentService::feedback(const std::string& subscriber, const Params& params,
                                     const std::string& client) {
    Args args(params);
    const int id = args.number("id");
    const FeedbackForm* f = catalogue_->feedback(id);
    if (!f)
        fail(kNotFound, "There is no feedback form " + std::to_string(id) + ".");
    const std::string* text = args.find("feedback");
    if (!text)
        fail(kBadParameter, "The request has no feedback.");
    // Counted in characters, as the form's limits are.
    const auto problem =
        UnicodeText::check(*text, static_cast<std::size_t>(std::max(f->maxLength, 0)), true);
    if (problem == UnicodeText::Problem::TooLong)
        fail(kBadParameter,
             "Please write at most " + std::to_string(f->maxLength) + " characters.");
    if (problem)
        Args::checkText("feedback", *text, static_cast<std::size_t>(f->maxLength), true);
    if (static_cast<int>(UnicodeText::characterCount(*text)) < f->minLength)
        fail(kBadParameter,
             "Please write at least " + std::to_string(f->minLength) + " characters.");
    Args::checkBytes("feedback", *text,
                     static_cast<std::size_t>(std::max(f->maxLength, 0)) *
                         kStoredBytesPerCharacter);
    requireRoom(kRowBytes + static_cast<std::int64_t>(text->size()));
    chargeAnswer(subscriber, client);
    // Kept as the user wrote it.
    db_.recordFeedback(subscriber, id, *text);
    ResponseWriter w;
    w.integer(0).string(f->thanks);
    return std::move(w).take();
}

std::string ContentService::debit(const std::string& subscriber, const Params& params) {
    Args args(params);
    const int id = itemId(args, "imageid");
    const int type = args.number("type");
    const std::string searchText = args.optionalText("searchtext", 200);
    const std::string renderText = args.optionalText("rendertext", kPersonalTextLength);
    const int billingType = args.optionalNumber("billingtype", -1);

    std::string title;
    int price = 0;
    if (const Tone* t = catalogue_->tone(id)) {
        title = t->title;
        price = t->credits;
    } else if (auto v = db_.voiceTone(id); v && v->owner == subscriber) {
        title = v->name;
        const Tone* theme = catalogue_->tone(v->themeId);
        price = theme ? theme->credits : 0;
    } else if (catalogue_->picture(id)) {
        fail(kRefused, "Only tones can be kept in My Stuff; save pictures from their preview.");
    } else {
        fail(kNotFound, "There is no item " + std::to_string(id) + ".");
    }
    const std::string item = std::to_string(id);
    requireRoom(kRowBytes * 2 + static_cast<std::int64_t>(searchText.size() + renderText.size()));
    ResponseWriter w;
    const Database::Debit d = db_.debit({.subscriber = subscriber,
                                         .item = item,
                                         .price = price,
                                         .contentType = type,
                                         .billingType = billingType,
                                         .searchText = searchText,
                                         .renderText = renderText});
    switch (d.outcome) {
    case Database::Debit::Outcome::AlreadyOwned:
        w.integer(0).string(wireSafe(title) + " is already in My Stuff.");
        break;
    case Database::Debit::Outcome::NotEnoughCredits:
        fail(kRefused, wireSafe(title) + " costs " + std::to_string(price) +
                           " credits and you have " + std::to_string(d.balance) + ".");
    case Database::Debit::Outcome::Charged:
        w.integer(0).string(wireSafe(title) + " is now in My Stuff. " + std::to_string(d.balance) +
                            " credits left.");
        break;
    }
    return std::move(w).take();
}

std::string ContentService::likeIt(const std::string& subscriber, const Params& params) {
    Args args(params);
    const int theme = itemId(args, "imageid");
    const std::string tempKey = args.text("tempfilekey", 64, false);
    const std::string voiceKey = args.text("voicefilekey", 64, false);
    std::string name = args.text("imagename", 40, true);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    while (!name.empty() && name.front() == ' ')
        name.erase(name.begin());
    if (name.empty())
        fail(kBadParameter, "Please give your voice tone a name.");
    if (name.find('|') != std::string::npos)
        fail(kBadParameter, "A name cannot hold the character |.");
    const auto upload = db_.findUpload(subscriber, voiceKey, tempKey);
    if (!upload)
        fail(kNotFound, "The recording was not found. Please record it again.");
    if (upload->themeId != theme)
        fail(kBadParameter, "The recording was made over another theme.");
    requireRoom(kRowBytes * 2 + static_cast<std::int64_t>(name.size()));
    const Database::VoiceTone v = db_.saveVoiceTone(subscriber, *upload, name);
    ResponseWriter w;
    w.integer(0).string(std::to_string(v.id));
    return std::move(w).take();
}

std::string ContentService::gift(const std::string& subscriber, const Params& params,
                                 const std::string& client) {
    Args args(params);
    const int id = itemId(args, "imageid");
    const std::string from = args.text("from", 64, false);
    const std::string to = args.text("to", 600, false);
    const std::string message = args.optionalText("msg", 500, {}, true);
    const bool forDownload = args.flag("fordownload", false);
    // Sent only by clients that know it: the text the user wrote on a picture.
    const std::string renderText = args.optionalText("rendertext", kPersonalTextLength);

    std::string title, attachment, attachmentName, attachmentType;
    if (const Tone* t = catalogue_->tone(id)) {
        title = t->title;
        attachment = catalogue_->toneBytes(*t);
        attachmentName = std::to_string(t->id) + "." + std::string(t->format);
        attachmentType = tone_mime(t->format);
    } else if (const Picture* p = catalogue_->picture(id)) {
        title = p->name;
        if (auto raster = catalogue_->pictureRaster(*p, false)) {
            TextPainter::drawPersonalText(*raster, renderText);
            attachment = ImageCodec::encodeJpeg(*raster);
        }
        attachmentName = std::to_string(p->id) + ".jpg";
        attachmentType = "image/jpeg";
    } else if (auto v = db_.voiceTone(id); v && v->owner == subscriber) {
        title = v->name;
        attachment = v->tone;
        attachmentName = std::to_string(v->id) + ".wav";
        attachmentType = "audio/wav";
    } else {
        fail(kNotFound, "There is no item " + std::to_string(id) + " to send.");
    }

    // "address|kind|" entries, one or more.
    struct Recipient {
        std::string address;
        int kind;
    };
    std::vector<Recipient> recipients;
    const auto mostRecipients = static_cast<std::size_t>(limiter_.limits().recipientsPerGift);
    std::size_t pos = 0;
    while (pos < to.size()) {
        const auto bar = to.find('|', pos);
        const std::string address =
            to.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        if (bar == std::string::npos)
            fail(kBadParameter,
                 "The recipient " + quote(address) + " has no kind (address|0| or number|3|).");
        const auto bar2 = to.find('|', bar + 1);
        const std::string kindText =
            to.substr(bar + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar - 1);
        int kind = -1;
        auto [ptr, ec] = std::from_chars(kindText.data(), kindText.data() + kindText.size(), kind);
        if (kindText.empty() || ec != std::errc() || ptr != kindText.data() + kindText.size())
            fail(kBadParameter, "The recipient " + quote(address) + " has no valid kind.");
        const bool valid = (kind == 0 && Mail::isEmailAddress(address)) ||
                           (kind == 3 && Mail::isPhoneNumber(address));
        if (!valid)
            fail(kRefused, "The recipient " + quote(address) +
                               " is neither an e-mail address nor a phone number.");
        recipients.push_back({address, kind});
        if (mostRecipients > 0 && recipients.size() > mostRecipients)
            fail(kRefused,
                 "A gift goes to at most " + std::to_string(mostRecipients) + " recipients.");
        pos = bar2 == std::string::npos ? to.size() : bar2 + 1;
    }
    if (recipients.empty())
        fail(kBadParameter, "The gift has no recipient.");
    // Each message holds the attachment in base64 (4 bytes for 3, in lines of 76).
    requireRoom(static_cast<std::int64_t>(recipients.size()) *
                (kRowBytes * 8 +
                 static_cast<std::int64_t>(attachment.size() / 57 * 78 + 78 + 2 * message.size())));

    // Where a message to the recipient goes: the address, or the phone's mail gateway.
    auto deliveryAddress = [&](const Recipient& r) {
        if (r.kind == 0)
            return r.address;
        std::string digits;
        for (char c : r.address)
            if ((c >= '0' && c <= '9') || c == '+')
                digits.push_back(c);
        return digits + "@" + options_.smsDomain;
    };
    std::vector<std::string> deliveries;
    for (const Recipient& r : recipients)
        deliveries.push_back(deliveryAddress(r));
    chargeGift(subscriber, client, deliveries);

    std::string firstGift;
    for (const Recipient& r : recipients) {
        Database::Gift g{subscriber, std::to_string(id), from, r.address, message, {}, r.kind};
        MailMessage mail;
        mail.fromName = from + " via Quilloras";
        mail.fromAddress = options_.senderAddress;
        mail.to = deliveryAddress(r);
        if (r.kind != 0) {
            mail.extraHeaderName = "X-Quilloras-Phone";
            mail.extraHeaderValue = r.address;
        }
        mail.subject = title + ", from " + from + " with Quilloras";
        mail.text =
            "\"" + title + "\" comes to you from " + from + " with Quilloras.\n" +
            (message.empty() ? "" : "\n" + message + "\n") +
            (forDownload ? "\nThe item is attached; save it to your phone to keep it.\n" : "");
        mail.attachmentName = attachmentName;
        mail.attachmentType = attachmentType;
        mail.attachment = attachment;
        // The row and its file go together: a file written for a row that could not be
        // stored is taken back, and a file that cannot be written stores no row.
        const std::string composed = mail.compose();
        std::string written;
        std::int64_t giftId = 0;
        try {
            giftId = db_.recordGift(g, [&](std::int64_t newId) {
                written = writeToOutbox(newId, composed);
                return written;
            });
        } catch (...) {
            if (!written.empty()) {
                std::error_code ec;
                std::filesystem::remove(options_.outbox / written, ec);
            }
            throw;
        }
        if (firstGift.empty())
            firstGift = "G" + std::to_string(giftId);
    }
    if (options_.messageQueued)
        options_.messageQueued();
    std::string who = recipients.front().address;
    if (recipients.size() > 1)
        who += " and " + std::to_string(recipients.size() - 1) + " more";
    ResponseWriter w;
    w.integer(0).string(firstGift).string(wireSafe(title) + " was sent to " + wireSafe(who) + ".");
    return std::move(w).take();
}

void ContentService::chargeUpload(const std::string& subscriber, std::size_t bytes) {
    const UsageLimits limits = limiter_.limits();
    const auto refused =
        db_.chargeQuotas({{"uploads", subscriber, 1, limits.uploadsPerDay, kDay},
                          {"upload-bytes", subscriber, static_cast<std::int64_t>(bytes),
                           limits.uploadBytesPerDay, kDay}},
                         wallClockSeconds());
    if (!refused)
        return;
    if (refused->charge == 0)
        failLimit("You may upload " + std::to_string(limits.uploadsPerDay) + " recordings a day.",
                  refused->retryAfter);
    failLimit("You may upload " + std::to_string(limits.uploadBytesPerDay / (1024 * 1024)) +
                  " MiB of recordings a day.",
              refused->retryAfter);
}

void ContentService::chargeGift(const std::string& subscriber, const std::string& client,
                                const std::vector<std::string>& recipients) {
    const UsageLimits limits = limiter_.limits();
    const auto messages = static_cast<double>(recipients.size());
    if (const auto wait = limiter_.giftMessages.take(subscriber, messages))
        failLimit("You may send " + std::to_string(limits.giftMessagesPerHour) +
                      " gift messages an hour (one per recipient).",
                  secondsOf(*wait));
    if (!client.empty())
        if (const auto wait =
                limiter_.giftMessagesByAddress.take(TrustedProxies::limitKey(client), messages)) {
            limiter_.giftMessages.refund(subscriber, messages);
            failLimit("Gifts from your network address are limited to " +
                          std::to_string(limits.giftMessagesPerAddressPerHour) +
                          " messages an hour.",
                      secondsOf(*wait));
        }
    auto giveBack = [&] {
        limiter_.giftMessages.refund(subscriber, messages);
        if (!client.empty())
            limiter_.giftMessagesByAddress.refund(TrustedProxies::limitKey(client), messages);
    };
    // A recipient is counted by where the message goes, whatever the case of its letters.
    std::vector<Database::QuotaCharge> charges{{"gift-messages", subscriber,
                                                static_cast<std::int64_t>(recipients.size()),
                                                limits.giftMessagesPerDay, kDay}};
    for (const std::string& to : recipients) {
        std::string key = to;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        charges.push_back({"recipient", key, 1, limits.messagesPerRecipientPerDay, kDay});
    }
    std::optional<Database::QuotaRefusal> refused;
    try {
        refused = db_.chargeQuotas(charges, wallClockSeconds());
    } catch (...) {
        giveBack();
        throw;
    }
    if (!refused)
        return;
    giveBack();
    if (refused->charge == 0)
        failLimit("You may send " + std::to_string(limits.giftMessagesPerDay) +
                      " gift messages a day (one per recipient).",
                  refused->retryAfter);
    failLimit(quote(recipients[refused->charge - 1]) + " may receive " +
                  std::to_string(limits.messagesPerRecipientPerDay) + " gift messages a day.",
              refused->retryAfter);
}

std::string ContentService::writeToOutbox(std::int64_t giftId, const std::string& message) {
    std::error_code ec;
    if (!std::filesystem::exists(options_.outbox)) {
        std::filesystem::create_directories(options_.outbox, ec);
        if (ec)
            throw std::runtime_error("cannot create the outbox " + options_.outbox.string() + ": " +
                                     ec.message());
        ::chmod(options_.outbox.c_str(), 0700);
    }
    char stamp[32];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    const std::string name = std::string(stamp) + "-gift-" + std::to_string(giftId) + ".eml";
    const auto final = options_.outbox / name;
    // Named after its writer too, so that a server starting beside this one on a shared
    // outbox knows it is not a leftover.
    const auto temp = options_.outbox /
                      ("." + name + "." + hostName() + "-" + std::to_string(::getpid()) + ".tmp");
    // Written whole and synced under a temporary name, then renamed: the outbox holds complete
    // messages only, and a failed write (a full disk) leaves nothing behind.
    if (auto written = writeWholeFile(temp, final, message); !written)
        throw std::runtime_error(written.error());
    return name;
}

ContentService::Reply ContentService::upload(const Upload& upload) {
    const Pin pin(*this);
    Reply reply;
    reply.requestId = -1;
    try {
        auto header = [&](const char* name) -> const std::string* {
            auto it = upload.headers.find(name);
            return it == upload.headers.end() ? nullptr : &it->second;
        };
        Params params;
        if (const std::string* s = header("subscriberid"))
            params.emplace("subscriberid", *s);
        reply.subscriber =
            params.count("subscriberid") ? params.find("subscriberid")->second : std::string();
        const std::string subscriber = requireSubscriber(params);
        for (const char* name : {"seq", "total-chunks", "themeid"}) {
            if (!header(name))
                fail(kBadParameter, std::string("The upload has no ") + name + " header.");
        }
        if (Args::parse("Seq", *header("seq")) != 1 ||
            Args::parse("total-chunks", *header("total-chunks")) != 1)
            fail(kBadUpload, "Uploads must come in one piece (Seq 1 of total-chunks 1).");
        const int theme = Args::parse("themeid", *header("themeid"));
        const Tone* t = catalogue_->tone(theme);
        if (!t)
            fail(kNotFound, "There is no theme " + std::to_string(theme) + " to record over.");
        if (const std::string* type = header("content-type")) {
            const std::string base = type->substr(0, type->find(';'));
            if (base != "audio/wav" && base != "audio/x-wav" && base != "audio/wave" &&
                base != "audio/vnd.wave")
                fail(kBadUpload, "Recordings are uploaded as audio/wav, not " + quote(base) + ".");
        }
        if (upload.bodySize > options_.maxUploadBytes)
            fail(kBadUpload, "The recording is too large (" +
                                 std::to_string(upload.bodySize / 1024) + " KiB; at most " +
                                 std::to_string(options_.maxUploadBytes / 1024) + " KiB).");
        if (upload.body.empty())
            fail(kBadUpload, "The recording is empty.");
        const Database::UploadQuota quota{options_.maxStoredRecordings,
                                          options_.maxStoredUploadBytes};
        // The tone is not made yet: the recording alone is what is sure to be stored.
        const std::size_t expected = upload.body.size();
        auto refuseOverQuota = [&](const Database::UploadUsage& held) {
            if (held.count >= static_cast<std::int64_t>(quota.maxCount))
                fail(kRefused, "You have " + std::to_string(quota.maxCount) +
                                   " recordings stored, the most there may be. Recordings you do "
                                   "not keep are removed after a day.");
            fail(kRefused, "Your recordings take " + std::to_string(held.bytes / 1024) +
                               " KiB and there is room for " +
                               std::to_string(quota.maxBytes / 1024) +
                               " KiB: this one does not fit. Recordings you do not keep are "
                               "removed after a day.");
        };
        // Checked again when it is stored; this spares the mixing of one that cannot be.
        if (const auto held = db_.uploadUsage(subscriber); !Database::fits(held, expected, quota))
            refuseOverQuota(held);
        chargeUpload(subscriber, upload.bodySize);
        std::string error;
        const auto voice = ToneSynth::decodeWav(upload.body, error);
        if (!voice)
            fail(kBadUpload, error);
        if (voice->samples.empty())
            fail(kBadUpload, "The recording holds no sound.");
        // The theme says how long a recording over it may be (its recording limits, request
        // 134); a longer one would be stored and mixed for nothing the client asked for.
        const auto lengthMs = static_cast<std::int64_t>(voice->samples.size()) * 1000 /
                              std::max(voice->sampleRate, 1);
        if (t->maxRecordTime > 0 && lengthMs > t->maxRecordTime + options_.recordingSlack.count())
            fail(kBadUpload, "The recording is " + std::to_string(lengthMs / 1000) +
                                 " seconds long; over this theme it may be at most " +
                                 std::to_string(t->maxRecordTime / 1000) + " seconds.");
        const std::string tone =
            ToneSynth::encodeWav(ToneSynth::mixOver(*voice, Catalogue::melody(*t)));
        requireRoom(kRowBytes + static_cast<std::int64_t>(upload.body.size() + tone.size()));
        const auto stored = db_.storeUpload(subscriber, theme, upload.body, tone, quota);
        if (!stored)
            refuseOverQuota(db_.uploadUsage(subscriber));
        ResponseWriter w;
        w.integer(0)
            .string("Recording received")
            .string(stored->voiceKey)
            .string(stored->tempKey)
            .data(tone);
        reply.body = std::move(w).take();
    } catch (const RequestError& e) {
        reply.errorCode = e.code;
        reply.body = errorBody(e.code, e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quilloras-content-server: upload failed: %s\n", e.what());
        reply.errorCode = kInternal;
        reply.body = errorBody(kInternal,
                               "The server could not store the recording. Please try again later.");
    }
    return reply;
}
