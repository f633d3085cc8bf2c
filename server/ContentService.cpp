#include "ContentService.h"

#include "CatalogueHandlers.h"
#include "FeedbackHandlers.h"
#include "GiftHandlers.h"
#include "HandlerSupport.h"
#include "ResponseWriter.h"
#include "SubscriberHandlers.h"
#include "UploadHandlers.h"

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

using namespace service;

namespace {

std::size_t drawnCacheBytes(const UsageLimits& limits) {
    return static_cast<std::size_t>(std::max<std::int64_t>(limits.drawnPictureCacheBytes, 0));
}
// The pictures texts are drawn on, decoded (460 KB each at 320 x 480): a quarter of the bytes
// of the drawn ones, enough for every picture of a category offered for personal texts.
std::size_t sourceCacheBytes(const UsageLimits& limits) {
    return drawnCacheBytes(limits) / 4;
}
// The stored pictures' replies sent from a file: each about its picture's size (15-60 KB in
// the demo), so this holds a thousand or more; only those asked for take memory.
constexpr std::size_t kStoredReplyBytes = 64u << 20;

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

Result<std::unique_ptr<ContentService::Generation>>
ContentService::makeGeneration(std::shared_ptr<const Catalogue> catalogue, bool withSearch) {
    auto g = std::make_unique<Generation>();
    g->catalogue = std::move(catalogue);
    if (withSearch) {
        auto index = SearchIndex::build(*g->catalogue);
        if (!index)
            return fail(index.error());
        g->searchIndex = std::move(index).value();
    }
    if (auto file = ReplyFile::make(kStoredReplyBytes))
        g->storedReplies = std::move(file).value();
    return g;
}

ContentService::Generation& ContentService::generation() const {
    if (Pin::pinned.service == this)
        return *Pin::pinned.generation;
    // Outside a request (start-up, the sweep): the current one, which only a reload replaces.
    std::lock_guard lock(generationMutex_);
    return *current_;
}

Result<void> ContentService::replaceCatalogue(std::shared_ptr<const Catalogue> catalogue) {
    if (!catalogue)
        return fail("no catalogue");
    // A server that found it could not search at start does not begin to on a reload.
    auto made = makeGeneration(std::move(catalogue), options_.announceSearch);
    if (!made)
        return fail("its search index cannot be built: " + made.error());
    std::unique_ptr<Generation> next = std::move(made).value();
    next->drawnPictures.setMaxBytes(drawnCacheBytes(limiter_.limits()));
    next->sourcePictures.setMaxBytes(sourceCacheBytes(limiter_.limits()));
    std::shared_ptr<Generation> old;
    {
        std::lock_guard lock(generationMutex_);
        old = std::exchange(current_, std::shared_ptr<Generation>(std::move(next)));
    }
    return {}; // old goes here, or with the last request still holding it
}

ContentService::ContentService(std::shared_ptr<const Catalogue> catalogue, Database& db,
                               Options options)
    : db_(db), options_(std::move(options)), limiter_(options_.limits) {
    auto made = makeGeneration(catalogue, options_.announceSearch);
    if (!made) {
        std::fprintf(stderr, "quilloras-content-server: %s; search is not offered\n",
                     made.error().c_str());
        options_.announceSearch = false;
        // Without a search index nothing can fail.
        made = makeGeneration(std::move(catalogue), false);
    }
    current_ = std::move(made).value();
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
    subscribers_ = std::make_unique<SubscriberHandlers>(*this);
    catalogueHandlers_ = std::make_unique<CatalogueHandlers>(*this);
    feedback_ = std::make_unique<FeedbackHandlers>(*this);
    uploads_ = std::make_unique<UploadHandlers>(*this);
    gifts_ = std::make_unique<GiftHandlers>(*this);
}

ContentService::~ContentService() = default;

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

// Messages often quote values from the request, so the text is stripped of separators here, in one
// place, whatever the caller has done already.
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
        reply.file = std::move(r.file);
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
    const Route* r = route(*requestId);
    if (!r)
        return true;
    switch (r->store) {
    case Route::Store::Needed:
        return true;
    case Route::Store::NotForKnownSubscriber:
        return false;
    case Route::Store::NotForCatalogueItem: {
        // A catalogue item's file or picture; a voice tone is in the database.
        const Pin pin(*this);
        const auto id = number("imageid");
        return !id || (!catalogue_->tone(*id) && !catalogue_->picture(*id));
    }
    }
    return true;
}

// Every request kind this server serves, by its request id.
const ContentService::Route* ContentService::route(int requestId) {
    using Offered = Route::Offered;
    using Store = Route::Store;
    static const Route routes[] = {
        {.requestId = 0,
         .forSubscriber = false,
         .serve =
             [](ContentService& s, Request& r) {
                 r.subscriber = s.subscribers_->enrol(r.params, r.client);
                 return s.subscribers_->startup(r.subscriber);
             }},
        {.requestId = 1,
         .serve = [](ContentService& s,
                     Request& r) { return s.subscribers_->startAgain(r.subscriber); }},
        {.requestId = 2,
         .store = Store::NotForCatalogueItem,
         .serve =
             [](ContentService& s, Request& r) {
                 return s.catalogueHandlers_->media(r.subscriber, r.params, r.client, r.file);
             }},
        {.requestId = 3,
         .serve = [](ContentService& s,
                     Request& r) { return s.subscribers_->debit(r.subscriber, r.params); }},
        {.requestId = 4,
         .store = Store::NotForKnownSubscriber,
         .serve = [](ContentService& s,
                     Request& r) { return s.catalogueHandlers_->categoryPage(r.params); }},
        {.requestId = 5,
         .serve = [](ContentService& s,
                     Request& r) { return s.subscribers_->listPage(r.subscriber, r.params); }},
        {.requestId = 9,
         .serve =
             [](ContentService& s, Request& r) {
                 return s.feedback_->surveyAnswer(r.subscriber, r.params, r.client);
             }},
        {.requestId = 10,
         .serve =
             [](ContentService& s, Request& r) {
                 return s.feedback_->feedback(r.subscriber, r.params, r.client);
             }},
        {.requestId = 69,
         .store = Store::NotForKnownSubscriber,
         .serve = [](ContentService& s, Request& r) { return s.feedback_->survey(r.params); }},
        {.requestId = 134,
         .store = Store::NotForKnownSubscriber,
         .serve = [](ContentService& s,
                     Request& r) { return s.catalogueHandlers_->toneInfo(r.params); }},
        {.requestId = 135,
         .serve = [](ContentService& s,
                     Request& r) { return s.uploads_->likeIt(r.subscriber, r.params); }},
        {.requestId = 136,
         .serve = [](ContentService& s,
                     Request& r) { return s.gifts_->gift(r.subscriber, r.params, r.client); }},
        {.requestId = kFavoriteEditRequestId,
         .offered = Offered::WithFavoriteEdit,
         .serve = [](ContentService& s,
                     Request& r) { return s.subscribers_->favoriteEdit(r.subscriber, r.params); }},
        {.requestId = kSearchRequestId,
         .offered = Offered::WithSearch,
         .store = Store::NotForKnownSubscriber,
         .serve = [](ContentService& s,
                     Request& r) { return s.catalogueHandlers_->search(r.params); }},
        {.requestId = kFavoritePicturesRequestId,
         .offered = Offered::WithFavoriteEdit,
         .serve =
             [](ContentService& s, Request& r) {
                 return s.subscribers_->favoritePictures(r.subscriber, r.params);
             }},
    };
    for (const Route& r : routes)
        if (r.requestId == requestId)
            return &r;
    return nullptr;
}

bool ContentService::offered(const Route& route) const {
    switch (route.offered) {
    case Route::Offered::Always:
        return true;
    case Route::Offered::WithFavoriteEdit:
        return options_.announceFavoriteEdit;
    case Route::Offered::WithSearch:
        return static_cast<bool>(searchIndex_);
    }
    return false;
}

ContentService::Reply ContentService::dispatch(int requestId, const Params& params,
                                               const std::string& client) {
    const Route* r = route(requestId);
    Request request{params, {}, client};
    // An unknown subscriber is told so first, whatever it asked for.
    if (!r || r->forSubscriber)
        request.subscriber = requireSubscriber(params);
    if (!r || !offered(*r))
        failUnknownRequest(requestId);
    Reply reply;
    reply.body = r->serve(*this, request);
    reply.file = std::move(request.file);
    reply.subscriber = std::move(request.subscriber);
    return reply;
}

std::string ContentService::requireSubscriber(const Params& params) {
    Args args(params);
    const std::string id = args.text("subscriberid", 32, Empty::Refused);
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

ContentService::Reply ContentService::upload(const Upload& upload) {
    const Pin pin(*this);
    Reply reply;
    reply.requestId = -1;
    try {
        if (const auto it = upload.headers.find("subscriberid"); it != upload.headers.end())
            reply.subscriber = it->second;
        if (const auto it = upload.headers.find("requestid"); it != upload.headers.end()) {
            // An upload that names a request is one of the announced kinds, not a recording.
            const int requestId = Args::parse("requestid", it->second);
            if (requestId != kToneUploadRequestId || !options_.announceToneUpload)
                failUnknownRequest(requestId);
            reply.requestId = requestId;
            reply.body = uploads_->toneUpload(upload);
        } else {
            reply.body = uploads_->upload(upload);
        }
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
