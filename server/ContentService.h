#pragma once

#include "Catalogue.h"
#include "Database.h"
#include "DrawnPictureCache.h"
#include "ReplyFile.h"
#include "SearchIndex.h"
#include "UsageLimits.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

class CatalogueHandlers;
class FeedbackHandlers;
class GiftHandlers;
class SubscriberHandlers;
class UploadHandlers;

/// Answers every request of the client: the GET requests by their request id and the upload.
/// It knows nothing of HTTP; ContentServer feeds it the decoded parameters and sends what it
/// returns. Every reply is a complete reply stream, an error envelope when the request could
/// not be served; nothing here throws to its caller.
///
/// Each request id has a route (route(): its handler, whether it is offered and whether it
/// needs the store); the handlers live in groups of their own (SubscriberHandlers,
/// CatalogueHandlers, FeedbackHandlers, UploadHandlers, GiftHandlers), which share this
/// service's catalogue, store, options and limits through HandlerGroup.
class ContentService {
  public:
    using Params = std::multimap<std::string, std::string>;

    struct Options {
        std::filesystem::path outbox;
        std::size_t maxUploadBytes = 2 * 1024 * 1024;
        /// Recordings one subscriber may hold at once, named or not.
        std::size_t maxStoredRecordings = 100;
        /// Bytes of recordings (and the tones made of them) one subscriber may hold, named or
        /// not.
        std::int64_t maxStoredUploadBytes = std::int64_t{50} * 1024 * 1024;
        /// How much longer than its theme's longest recording time a recording may be: the
        /// client does not stop at that time, the user does, a moment after.
        std::chrono::milliseconds recordingSlack{2000};
        /// A recording never named with like-it goes this long after its upload.
        std::chrono::seconds uploadLifetime{24 * 3600};
        /// A subscriber that made first contact and never came back (never started again)
        /// goes, with everything it stored, this long after its first contact.
        std::chrono::seconds newSubscriberLifetime{30 * 24 * 3600};
        /// The most the store (database, upload files, outbox) may take on disk: once what is
        /// left would not take the largest write (an upload and its tone, 3 x maxUploadBytes)
        /// every write is refused, and every read still served. 0: no bound.
        std::int64_t maxStoreBytes = std::int64_t{16} * 1024 * 1024 * 1024;
        std::string senderAddress = "gifts@quilloras.invalid";
        std::string smsDomain = "sms.quilloras.invalid";
        /// Called once a gift's messages are in the outbox (the mail delivery looks at once).
        std::function<void()> messageQueued;
        /// Whether the start-up reply offers the favourite edit request and the pictures among
        /// the favourites; a server without them speaks only the base protocol.
        bool announceFavoriteEdit = true;
        /// Whether the start-up reply offers the search request (and the index is built).
        bool announceSearch = true;
        /// Whether the start-up reply offers the upload of tones cut from the user's own files.
        bool announceToneUpload = true;
        /// The longest such tone.
        std::chrono::milliseconds maxToneLength{30000};
        /// What one subscriber or client address may ask for; see UsageLimits.
        UsageLimits limits;
    };

    /// The request id the favourite edit request is served under, announced at start-up as
    /// the setting "favoriteEditRequestId".
    static constexpr int kFavoriteEditRequestId = 137;
    /// The request id of the pictures among the favourites (a page of pictures), announced
    /// with the edit request as the setting "favoritePicturesRequestId".
    static constexpr int kFavoritePicturesRequestId = 139;
    /// Height of a picture row in that page, as in the picture categories of the catalogue.
    static constexpr int kFavoritePictureRowHeight = 60;
    /// The request id of the catalogue search, announced at start-up as "searchRequestId".
    static constexpr int kSearchRequestId = 138;

    /// The request id of the upload of a tone cut from the user's own file, announced at
    /// start-up as "toneUploadRequestId" (with its longest length as "toneMaxSeconds") and
    /// given in the upload's "requestid" header.
    static constexpr int kToneUploadRequestId = 140;

    struct Reply {
        std::string body;
        /// The body instead, when it is kept in a file to be sent from (body is then empty).
        std::optional<ReplyFile::Span> file;
        int errorCode = 0;
        std::string subscriber; ///< the subscriber the request was made for, when known
        int requestId = -1;
    };

    /// What the upload handler received: its headers (names in lower case) and at most
    /// maxUploadBytes of its body, with the full size it had.
    struct Upload {
        std::map<std::string, std::string> headers;
        std::string body;
        std::size_t bodySize = 0;
    };

    /// Removes what an interrupted gift left in the outbox (temporary files) first.
    ContentService(std::shared_ptr<const Catalogue> catalogue, Database& db, Options options);

    /// A catalogue request. The client's address (as ContentServer found it) is what the
    /// limits per address count against; a caller that gives none is subject only to the
    /// limits per subscriber.
    Reply handle(const Params& params, const std::string& clientAddress = {});
    /// Whether handle() may have to wait for the database with these parameters; false only
    /// where it surely does not (the catalogue's own pages and files, for a subscriber already
    /// known), so that such requests need not leave the thread that read them. Never waits.
    bool needsDatabase(const Params& params) const;
    Reply upload(const Upload& upload);
    /// Serves a newly loaded catalogue instead, with a search index and page cache of its own:
    /// requests that begin from now on see it, those under way finish with the one they began
    /// with. An error saying why when its search index cannot be built; the catalogue served
    /// stays then. Safe from any thread while requests are served.
    Result<void> replaceCatalogue(std::shared_ptr<const Catalogue> catalogue);
    /// New limits from now on (a reload): what subscribers and addresses have spent is kept.
    void reloadLimits(const UsageLimits& limits);
    /// Deletes the recordings that were never named within their lifetime and the subscribers
    /// that never came back; run periodically, on a thread of its own.
    void sweep();
    /// Makes a sweep under way end after its batch, and later ones do nothing: the server is
    /// stopping.
    void stopSweeping() { sweepStopped_ = true; }
    const Options& options() const { return options_; }

    static std::string errorBody(int code, const std::string& message);

    ~ContentService();
    ContentService(const ContentService&) = delete;
    ContentService& operator=(const ContentService&) = delete;

  private:
    friend class HandlerGroup;

    /// One request under way: its parameters, its subscriber (once known; a first contact
    /// makes it) and the client's address.
    struct Request {
        const Params& params;
        std::string subscriber;
        const std::string& client;
        /// Where a handler that answers from a kept file says so (its text is then empty).
        std::optional<ReplyFile::Span> file = std::nullopt;
    };
    /// How one kind of request is served.
    struct Route {
        /// Whether the request is offered at all: some are only when announced at start-up.
        enum class Offered { Always, WithFavoriteEdit, WithSearch };
        /// When the request may be served without waiting for the store (see needsDatabase):
        /// never; for a known subscriber; for a known subscriber and an item of the catalogue.
        enum class Store { Needed, NotForKnownSubscriber, NotForCatalogueItem };
        int requestId;
        /// false for the one request that makes a subscriber instead of naming one.
        bool forSubscriber = true;
        Offered offered = Offered::Always;
        Store store = Store::Needed;
        std::string (*serve)(ContentService&, Request&) = nullptr;
    };
    /// The route of a request id; nothing for an id this server never serves.
    static const Route* route(int requestId);
    bool offered(const Route& route) const;
    Reply dispatch(int requestId, const Params& params, const std::string& client);

    std::string requireSubscriber(const Params& params);
    /// Fails the request when a write of about this many bytes would take the store past its
    /// budget; counts it otherwise.
    void requireRoom(std::int64_t bytes);
    std::int64_t outboxBytes() const;

    /// A catalogue and what is derived from it alone, replaced whole when it is reloaded.
    struct Generation {
        std::shared_ptr<const Catalogue> catalogue;
        std::unique_ptr<SearchIndex> searchIndex;
        // Category pages depend only on the catalogue: each is built once, up to a bound, so a
        // crawl over every start index cannot grow it for ever.
        std::shared_mutex pagesMutex;
        std::map<std::pair<int, int>, std::shared_ptr<const std::string>> pages;
        // Pictures drawn from this catalogue, sized by the limits (see UsageLimits).
        DrawnPictureCache drawnPictures{0};
        SourcePictureCache sourcePictures{0};
        // Whole replies of stored pictures, sent from this file without a copy; none when the
        // system gives no such file (they are then sent from memory).
        std::shared_ptr<ReplyFile> storedReplies;
    };
    class Pin;
    static Result<std::unique_ptr<Generation>>
    makeGeneration(std::shared_ptr<const Catalogue> catalogue, bool withSearch);
    /// The generation of the request under way on this thread (pinned by handle and upload for
    /// the whole request, so one request never sees two catalogues); the current one outside.
    Generation& generation() const;

    // catalogue_ and searchIndex_ read as the pinned generation's, so every request handler
    // writes catalogue_->tone(id) whatever catalogue is served by then.
    struct CatalogueRef {
        const ContentService& service;
        const Catalogue* operator->() const { return service.generation().catalogue.get(); }
        const Catalogue& operator*() const { return *service.generation().catalogue; }
    };
    struct SearchIndexRef {
        const ContentService& service;
        SearchIndex* operator->() const { return service.generation().searchIndex.get(); }
        explicit operator bool() const { return service.generation().searchIndex != nullptr; }
    };

    mutable std::mutex generationMutex_;
    std::shared_ptr<Generation> current_;
    const CatalogueRef catalogue_{*this};
    const SearchIndexRef searchIndex_{*this};
    Database& db_;
    Options options_;
    UsageLimiter limiter_;
    std::unique_ptr<SubscriberHandlers> subscribers_;
    std::unique_ptr<CatalogueHandlers> catalogueHandlers_;
    std::unique_ptr<FeedbackHandlers> feedback_;
    std::unique_ptr<UploadHandlers> uploads_;
    std::unique_ptr<GiftHandlers> gifts_;

    // The store's size is measured at most every kBudgetMeasureInterval; what was written
    // since is added to the last measure, so a burst cannot pass the budget between two.
    static constexpr std::chrono::seconds kBudgetMeasureInterval{10};
    std::atomic<bool> sweepStopped_{false};
    std::mutex budgetMutex_;
    std::optional<std::chrono::steady_clock::time_point> budgetMeasuredAt_;
    std::int64_t budgetMeasured_ = 0, budgetAdded_ = 0;
    bool budgetFull_ = false, budgetMeasuring_ = false;
};
