#include "CommunicationManager.h"

#include "Properties.h"
#include "Request.h"

#include "Directories.h"
#include "Files.h"
#include "HttpClient.h"
#include "Log.h"
#include "RunLoop.h"

#include "ImageMenuItem.h"
#include "ToneMenuItem.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

namespace CommunicationManager {

namespace {

/// The reply of class Reply over bytes, parsed.
template <class Reply>
std::unique_ptr<Reply> parsed(std::string bytes, ExchangeFailure failure = ExchangeFailure::None) {
    auto reply = std::make_unique<Reply>(std::move(bytes));
    reply->parse();
    reply->setExchangeFailure(failure);
    return reply;
}

/// A made-up reply in the error envelope, for failures found before anything was sent.
template <class Reply> std::unique_ptr<Reply> failure(std::string_view message) {
    std::string bytes = "1|";
    for (char c : message)
        bytes += (c == '|') ? '/' : c;
    QLOG("returning error %s", bytes.c_str());
    return parsed<Reply>(std::move(bytes));
}

/// Builds the URL with build(request), submits it and parses the reply as Reply. Nothing
/// escapes: even an exception on the way becomes an error reply of the right class.
template <class Reply, class Build>
std::unique_ptr<Reply> exchange(Build&& build, bool verbose = false) {
    try {
        Request::Submission submission;
        {
            Request request;
            const std::string url = build(request);
            if (verbose)
                QLOG("Requesting %s", redactUrl(url).c_str());
            submission = request.submit(Request::getRequest(url), HttpClient::shared());
            if (verbose)
                QLOG("Response is length %d", static_cast<int>(submission.bytes.size()));
        }
        return parsed<Reply>(std::move(submission.bytes), submission.failure);
    } catch (const std::exception& e) {
        return failure<Reply>(e.what());
    }
}

/// The most a recording may hold: the recorder writes 16-bit mono at 8 kHz, under 1 MiB a
/// minute, so this is far more than any recording the record screen makes.
constexpr std::size_t kMaxRecordingBytes = std::size_t(32) << 20;

/// A recording is named by a plain file name inside the temporary directory; anything that
/// could reach outside it (a separator, "." or "..") is refused.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

/// A RIFF file (a WAVE recording) states its own length in its header, and the writer fixes
/// that up when it closes the file; a mismatch means the recording is still being written or
/// was cut short. Other formats carry no such length and are taken as they are.
bool isCompleteRecording(std::string_view bytes) {
    // A writer that died before its header was out leaves an empty file or the start of
    // "RIFF": nothing of the recording to send.
    if (bytes.size() < 4 && std::string_view("RIFF").substr(0, bytes.size()) == bytes)
        return false;
    if (bytes.substr(0, 4) != "RIFF")
        return true;
    if (bytes.size() < 8)
        return false;
    const auto byte = [&](std::size_t i) {
        return std::uint64_t(static_cast<unsigned char>(bytes[i]));
    };
    const std::uint64_t riffSize = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    return riffSize + 8 == bytes.size();
}

/// Header values must not be able to end their line and start another header.
bool isHeaderSafe(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

/// After an initial request: the id goes into every later request and onto disk, so one no
/// server could have meant (too long, or bytes that are not printable ASCII) makes the reply a
/// bad one and is not kept.
std::unique_ptr<InitialResponse> keepSubscriberId(std::unique_ptr<InitialResponse> reply) {
    const Text& id = reply->subscriberid();
    if (!reply->hasError() && id && !Properties::isValidSubscriberId(*id)) {
        QLOG_ERROR("WARNING - refusing a subscriber id of %zu bytes from the server", id->size());
        return failure<InitialResponse>("The server sent an unusable subscriber id");
    }
    pushSubscriberId(id);
    return reply;
}

} // namespace

/// What the two halves of the start-up exchange share with the thread that runs the transfer.
struct PendingConnect::State {
    bool initial = false; ///< the initial request (no subscriber id stored), not the start-up one
    std::string url;      ///< empty when building it failed
    std::string error;    ///< why there is no reply, when something threw
    std::string bytes;    ///< the reply
    ExchangeFailure failure = ExchangeFailure::None; ///< why the reply is a made-up one
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};         ///< the user gave up waiting
    std::atomic<RunLoop*> waiter{nullptr}; ///< the run loop finish() waits in

    void transfer() noexcept {
        try {
            Request::Submission submission =
                Request().submit(Request::getRequest(url), HttpClient::shared(), &stop);
            bytes = std::move(submission.bytes);
            failure = submission.failure;
        } catch (const std::exception& e) {
            error = e.what();
        }
        done.store(true);
    }
};

PendingConnect::PendingConnect(std::shared_ptr<State> state, std::thread worker)
    : state_(std::move(state)), worker_(std::move(worker)) {}

PendingConnect::~PendingConnect() {
    if (worker_.joinable())
        worker_.join();
}

std::unique_ptr<InitialResponse> PendingConnect::finish() {
    RunLoop& loop = RunLoop::main();
    if (worker_.joinable() && loop.isLoopThread()) {
        // The worker sees this or this wait sees it done (both sequentially consistent).
        state_->waiter.store(&loop);
        if (!loop.waitFor([this] { return state_->done.load(); })) {
            // Given up: the transfer ends at once, and its reply is dropped.
            state_->stop.store(true);
            HttpClient::shared().interrupt();
        }
    }
    if (worker_.joinable())
        worker_.join();
    if (!state_->error.empty())
        return failure<InitialResponse>(state_->error);
    try {
        QLOG("Response is length %d", static_cast<int>(state_->bytes.size()));
        auto reply = parsed<InitialResponse>(std::move(state_->bytes), state_->failure);
        return state_->initial ? keepSubscriberId(std::move(reply)) : std::move(reply);
    } catch (const std::exception& e) {
        return failure<InitialResponse>(e.what());
    }
}

std::unique_ptr<PendingConnect> beginConnect() {
    auto state = std::make_shared<PendingConnect::State>();
    std::thread worker;
    try {
        Properties& properties = Properties::sharedInstance();
        properties.loadSubscriberId();
        properties.loadEmailAddress();
        properties.loadSenderName();
        state->initial = !properties.subscriberId();
        if (state->initial)
            QLOG("-- INITIAL REQUEST!");
        else
            QLOG("-- STARTUP REQUEST!");
        Request request;
        state->url = state->initial ? request.initializeRequest() : request.startupRequest();
        QLOG("Requesting %s", redactUrl(state->url).c_str());
        worker = std::thread([state] {
            state->transfer();
            // Wakes the caller when it waits in the run loop for this.
            if (RunLoop* loop = state->waiter.load())
                loop->post([] {});
        });
    } catch (const std::exception& e) {
        // Nothing was sent, or no thread could be had for it: then it is sent from here.
        if (state->url.empty())
            state->error = e.what();
        else if (!state->done.load())
            state->transfer();
    }
    return std::make_unique<PendingConnect>(std::move(state), std::move(worker));
}

std::unique_ptr<InitialResponse> connect() {
    return beginConnect()->finish();
}

std::unique_ptr<InitialResponse> initialRequest() {
    return keepSubscriberId(
        exchange<InitialResponse>([](Request& r) { return r.initializeRequest(); }, true));
}

std::unique_ptr<InitialResponse> startupRequest() {
    return exchange<InitialResponse>([](Request& r) { return r.startupRequest(); }, true);
}

void pushSubscriberId(const Text& subscriberId) {
    Properties& properties = Properties::sharedInstance();
    properties.setSubscriberId(subscriberId);
    if (!properties.saveSubscriberId() && subscriberId)
        QLOG_ERROR("Could not save the subscriber id; it is kept for this run only");
}

std::unique_ptr<SubMenuItemResponse> subMenuRequest(std::int32_t categoryId,
                                                    std::int32_t startIndex) {
    return exchange<SubMenuItemResponse>(
        [&](Request& r) { return r.subMenuRequest(std::to_string(categoryId), startIndex); }, true);
}

namespace {

/// What this run knows of the favourites, tones and pictures apart: a list fetched from the
/// server replaces its kind's set, and every edit since moves one id.
struct KnownFavorites {
    std::set<std::string> ids;
    bool fetched = false;
};
std::mutex favoritesMutex;
std::uint64_t favoritesEdits = 0;
KnownFavorites knownTones, knownPictures;

KnownFavorites& known(FavoriteKind kind) {
    return kind == FavoriteKind::Tone ? knownTones : knownPictures;
}

void rememberFavorites(FavoriteKind kind, const SubMenuItemResponse& reply) {
    std::set<std::string> ids;
    if (const auto& items = reply.menuItems())
        for (const auto& item : *items) {
            if (auto* tone = dynamic_cast<const ToneMenuItem*>(item.get());
                tone && kind == FavoriteKind::Tone)
                ids.insert(tone->referenceString());
            else if (auto* picture = dynamic_cast<const ImageMenuItem*>(item.get());
                     picture && kind == FavoriteKind::Picture)
                ids.insert(picture->imageID());
        }
    std::lock_guard lock(favoritesMutex);
    known(kind) = {std::move(ids), true};
}

/// A request id the server announced in the start-up reply's settings under that key.
std::optional<std::int32_t> announcedRequestId(const char* key) {
    const auto text = Properties::sharedInstance().propertyForKey(key);
    if (!text || text->empty())
        return std::nullopt;
    std::int32_t id = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), id);
    if (ec != std::errc() || end != text->data() + text->size() || id <= 0)
        return std::nullopt;
    return id;
}

/// One worker thread with an HTTP client of its own, for exchanges the main thread does not
/// wait for. Only the newest request waits for it: the user has typed on since the older ones.
class BackgroundExchanges {
  public:
    /// Runs on the worker; stopped tells whether the process is ending, in which case the job
    /// delivers nothing.
    using Job = std::function<void(HttpClient&, const std::atomic<bool>& stopped)>;

    static BackgroundExchanges& shared() {
        static BackgroundExchanges exchanges;
        return exchanges;
    }

    void submit(Job job) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            if (!worker_.joinable())
                worker_ = std::thread([this] { run(); });
            pending_ = std::move(job);
        }
        wake_.notify_one();
    }

    /// Abandons the transfer under way and ends the worker; later submissions are dropped.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            pending_ = nullptr;
        }
        wake_.notify_one();
        client_.abandon();
        if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id())
            worker_.join();
    }

    ~BackgroundExchanges() { stop(); }

  private:
    BackgroundExchanges() {
        // Short limits: a stalled search must not hold up the next one for long.
        HttpSettings settings;
        settings.connectTimeout = std::chrono::seconds(10);
        settings.idleTimeout = std::chrono::seconds(10);
        settings.deadline = std::chrono::seconds(15);
        client_.setSettings(settings);
    }

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_.load() || pending_; });
                if (stopping_)
                    return;
                job = std::move(pending_);
                pending_ = nullptr;
            }
            job(client_, stopping_);
        }
    }

    HttpClient client_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Job pending_;
    std::atomic<bool> stopping_ = false;
    std::thread worker_;
};

} // namespace

std::unique_ptr<SubMenuItemResponse> favoriteRequestWithRefId(const Text& refId,
                                                              Wishlist isWishlist) {
    auto reply = exchange<SubMenuItemResponse>(
        [&](Request& r) { return r.favoriteRequestWithRefId(refId, isWishlist); });
    if (!reply->hasError() && isWishlist == Wishlist::Yes)
        rememberFavorites(FavoriteKind::Tone, *reply);
    return reply;
}

std::optional<std::int32_t> favoriteEditRequestId() {
    return announcedRequestId("favoriteEditRequestId");
}

std::optional<std::int32_t> favoritePicturesRequestId() {
    return announcedRequestId("favoritePicturesRequestId");
}

std::unique_ptr<SubMenuItemResponse> favoritePicturesRequestWithRefId(const Text& refId) {
    const auto requestId = favoritePicturesRequestId();
    if (!requestId)
        return failure<SubMenuItemResponse>("The server keeps no pictures among favourites.");
    auto reply = exchange<SubMenuItemResponse>(
        [&](Request& r) { return r.favoritePicturesRequestWithRefId(*requestId, refId); });
    if (!reply->hasError())
        rememberFavorites(FavoriteKind::Picture, *reply);
    return reply;
}

std::optional<std::int32_t> searchRequestId() {
    return announcedRequestId("searchRequestId");
}

std::unique_ptr<SearchResponse> searchRequestWithText(const Text& searchText,
                                                      std::int32_t startIndex) {
    const auto requestId = searchRequestId();
    if (!requestId)
        return failure<SearchResponse>("The server does not search its catalogue.");
    return exchange<SearchResponse>(
        [&](Request& r) { return r.searchRequestWithText(*requestId, searchText, startIndex); });
}

void searchRequestInBackground(const Text& searchText, std::int32_t startIndex,
                               std::function<void(std::unique_ptr<SearchResponse>)> done) {
    const auto requestId = searchRequestId();
    // Tasks of the run loop are copied, the reply is not: it travels in a shared box.
    using Box = std::shared_ptr<std::unique_ptr<SearchResponse>>;
    auto deliver = [](std::function<void(std::unique_ptr<SearchResponse>)> done,
                      std::unique_ptr<SearchResponse> reply) {
        Box box = std::make_shared<std::unique_ptr<SearchResponse>>(std::move(reply));
        RunLoop::main().post([done = std::move(done), box] { done(std::move(*box)); });
    };
    if (!requestId) {
        deliver(std::move(done),
                failure<SearchResponse>("The server does not search its catalogue."));
        return;
    }
    // Built here: the settings and the subscriber id belong to the main thread.
    std::string url;
    try {
        url = Request().searchRequestWithText(*requestId, searchText, startIndex);
    } catch (const std::exception& e) {
        deliver(std::move(done), failure<SearchResponse>(e.what()));
        return;
    }
    BackgroundExchanges::shared().submit(
        [url = std::move(url), done = std::move(done),
         deliver](HttpClient& client, const std::atomic<bool>& stopped) mutable {
            std::unique_ptr<SearchResponse> reply;
            try {
                Request::Submission submission = Request().submit(Request::getRequest(url), client);
                reply = parsed<SearchResponse>(std::move(submission.bytes), submission.failure);
            } catch (const std::exception& e) {
                reply = failure<SearchResponse>(e.what());
            }
            // An abandoned transfer's reply would reach a run loop that is going away.
            if (!stopped)
                deliver(std::move(done), std::move(reply));
        });
}

void endBackgroundExchanges() {
    BackgroundExchanges::shared().stop();
}

std::unique_ptr<FavoriteEditResponse>
favoriteEditRequestWithImageId(const Text& imageId, FavoriteEdit favorite, FavoriteKind kind) {
    const auto requestId = favoriteEditRequestId();
    if (!requestId)
        return failure<FavoriteEditResponse>("The server does not keep favourites.");
    auto reply = exchange<FavoriteEditResponse>([&](Request& r) {
        return r.favoriteEditRequestWithImageId(*requestId, imageId, favorite);
    });
    if (!reply->hasError() && imageId) {
        std::lock_guard lock(favoritesMutex);
        auto& ids = known(kind).ids;
        if (reply->isFavorite())
            ids.insert(*imageId);
        else
            ids.erase(*imageId);
        ++favoritesEdits;
    }
    return reply;
}

bool isKnownFavorite(const std::string& imageId, FavoriteKind kind) {
    bool fetched = false;
    {
        std::lock_guard lock(favoritesMutex);
        fetched = known(kind).fetched;
    }
    // A run that has not seen the list yet asks once, so that a favourite kept in an earlier
    // run shows as one.
    if (!fetched) {
        if (kind == FavoriteKind::Tone)
            favoriteRequestWithRefId(std::string("0"), Wishlist::Yes);
        else
            favoritePicturesRequestWithRefId(std::string("0"));
    }
    std::lock_guard lock(favoritesMutex);
    return known(kind).ids.count(imageId) != 0;
}

std::uint64_t favoriteEditCount() {
    std::lock_guard lock(favoritesMutex);
    return favoritesEdits;
}

std::unique_ptr<ToneResponse> toneRequestWithImageId(const Text& imageId, std::int32_t parentId,
                                                     const Text& extension, std::int32_t saving) {
    return exchange<ToneResponse>(
        [&](Request& r) { return r.toneRequestWithImageId(imageId, parentId, extension, saving); });
}

std::unique_ptr<ImageResponse> imageRequestWithImageId(const Text& imageId, const Text& extension,
                                                       const Text& renderText, Saving saving) {
    return exchange<ImageResponse>([&](Request& r) {
        QLOG("RenderText in communicationnmanager: %s",
             renderText ? renderText->c_str() : "(null)");
        return r.imageRequestWithImageId(imageId, extension, renderText, saving);
    });
}

std::unique_ptr<ToneInfoResponse> toneInfoRequestWithImageId(const Text& imageId) {
    return exchange<ToneInfoResponse>(
        [&](Request& r) { return r.toneInfoRequestWithImageId(imageId); });
}

std::unique_ptr<SurveyResponse> surveyRequestWithSurveyId(const Text& surveyId) {
    return exchange<SurveyResponse>(
        [&](Request& r) { return r.surveyRequestWithSurveytId(surveyId); });
}

std::unique_ptr<SubmitSurveyResponse> submitSurveyRequestWithSurveyId(const Text& surveyId,
                                                                      const Text& answer) {
    return exchange<SubmitSurveyResponse>(
        [&](Request& r) { return r.submitSurveyRequestWithSurveyId(surveyId, answer); });
}

std::unique_ptr<SubmitSurveyResponse> submitFeedbackRequestWithFeedbackId(const Text& feedbackId,
                                                                          const Text& feedback) {
    return exchange<SubmitSurveyResponse>(
        [&](Request& r) { return r.submitFeedbackRequestWithFeedbackId(feedbackId, feedback); });
}

std::unique_ptr<DebitResponse> submitDebitRequestWithType(const Text& type, const Text& imageId,
                                                          const Text& searchText,
                                                          const Text& renderText,
                                                          const Text& billingType) {
    return exchange<DebitResponse>([&](Request& r) {
        return r.getDebitRequestWithType(type, imageId, searchText, renderText, billingType);
    });
}

std::unique_ptr<GiftResponse> giftRequestWithImageId(const GiftRequest& gift) {
    return exchange<GiftResponse>([&](Request& r) { return r.giftRequestWithImageId(gift); });
}

std::unique_ptr<LikeItResponse> doLikeItRequestWithImageId(const Text& imageId,
                                                           const Text& tempFileKey,
                                                           const Text& voiceFileKey,
                                                           const Text& imageName) {
    return exchange<LikeItResponse>([&](Request& r) {
        return r.doLikeItRequestWithImageId(imageId, tempFileKey, voiceFileKey, imageName);
    });
}

std::unique_ptr<ToneUploadResponse> sendUploadRequestWithThemeId(const Text& themeId,
                                                                 const std::string& filePath) {
    try {
        Request request;
        HttpRequest upload;
        upload.url = request.uploadServerUrl();
        QLOG("Sending UploadRequest to: %s", redactUrl(upload.url).c_str());

        const Text& subscriberId = Properties::sharedInstance().subscriberId();
        auto add = [&](const char* name, const Text& value) {
            if (value)
                upload.headers.emplace_back(name, *value);
        };
        add("subscriberid", subscriberId);
        add("id", "test.qcp");
        add("file-name", "test.qcp");
        add("Seq", "1");
        add("total-chunks", "1");
        add("themeid", themeId);
        add("content-type", "audio/wav");
        for (const auto& [name, value] : upload.headers)
            if (!isHeaderSafe(value))
                return failure<ToneUploadResponse>("The upload header " + name +
                                                   " holds a line break");

        // The whole file is in memory before anything goes out, so the server never receives
        // part of a recording.
        if (!isPlainFileName(filePath))
            return failure<ToneUploadResponse>("The recording name " + filePath +
                                               " is not a plain file name");
        Result<std::string> body =
            Files::readPrivate(Directories::temporary() / filePath, kMaxRecordingBytes);
        if (!body) {
            QLOG_ERROR("WARNING - not uploading: %s", body.error().c_str());
            return failure<ToneUploadResponse>("Couldn't read the recording " + filePath);
        }
        if (!isCompleteRecording(*body))
            return failure<ToneUploadResponse>("The recording " + filePath +
                                               " is incomplete; record it again");
        upload.body = std::move(*body);
        upload.method = "POST";

        std::string described;
        for (const auto& [name, value] : upload.headers)
            described += " " + name + "=" + (name == "subscriberid" ? "<redacted>" : value);
        QLOG("Upload headers:%s; body %zu bytes", described.c_str(), upload.body.size());

        Request::Submission submission = request.submit(upload, HttpClient::shared());
        return parsed<ToneUploadResponse>(std::move(submission.bytes), submission.failure);
    } catch (const std::exception& e) {
        return failure<ToneUploadResponse>(e.what());
    }
}

std::optional<std::int32_t> toneUploadRequestId() {
    return announcedRequestId("toneUploadRequestId");
}

std::unique_ptr<LikeItResponse> toneUploadRequestWithWave(std::string wave,
                                                          const std::string& toneName) {
    try {
        const auto requestId = toneUploadRequestId();
        if (!requestId)
            return failure<LikeItResponse>("The server does not take tones made from your files.");
        if (wave.substr(0, 4) != "RIFF" || !isCompleteRecording(wave))
            return failure<LikeItResponse>("The tone is not a complete WAVE file");
        Request request;
        HttpRequest upload =
            request.toneUploadRequestWithFile(*requestId, std::move(wave), toneName);
        QLOG("Sending tone upload to: %s; body %zu bytes", redactUrl(upload.url).c_str(),
             upload.body.size());
        Request::Submission submission = request.submit(upload, HttpClient::shared());
        return parsed<LikeItResponse>(std::move(submission.bytes), submission.failure);
    } catch (const std::exception& e) {
        return failure<LikeItResponse>(e.what());
    }
}

std::unique_ptr<LikeItResponse> toneUploadRequestWithFile(const std::filesystem::path& file,
                                                          const std::string& toneName) {
    Result<std::string> wave = Files::readAll(file, kMaxRecordingBytes);
    if (!wave) {
        QLOG_ERROR("WARNING - not uploading: %s", wave.error().c_str());
        return failure<LikeItResponse>("Couldn't read the tone " + file.string() + ": " +
                                       wave.error());
    }
    return toneUploadRequestWithWave(std::move(*wave), toneName);
}

} // namespace CommunicationManager
