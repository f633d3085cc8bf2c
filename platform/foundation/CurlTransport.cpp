#include "HttpTransport.h"

#include "RunLoop.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

static_assert(HttpTransport::kUnavailable == CURLE_FAILED_INIT);

namespace {

constexpr const char* kUserAgent = "Quilloras/0.1";

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

/// A header name is an RFC 9110 token; a value may not break the line.
bool validHeader(std::string_view name, std::string_view value) {
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c >= 0x7f || c == ':' || c == '(' || c == ')' || c == ',' || c == '/' ||
            c == ';' || c == '<' || c == '=' || c == '>' || c == '?' || c == '@' || c == '[' ||
            c == '\\' || c == ']' || c == '{' || c == '}' || c == '"')
            return false;
    for (unsigned char c : value)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

/// Collects the body. The buffer grows at most twice: to the announced length, or else to
/// 1 MiB and then straight to the limit. Reserved pages that nothing is written to take no
/// memory, so the body costs what has arrived (plus at most the 1 MiB copied once) and never
/// the doubling of a growing buffer, which just below the limit would allocate twice the limit.
struct Receiver {
    CURL* handle = nullptr;
    std::string body;
    std::size_t limit = 0;
    bool overLimit = false;
};

constexpr std::size_t kFirstReserve = std::size_t(1) << 20;

std::size_t receive(char* data, std::size_t size, std::size_t count, void* context) {
    auto* receiver = static_cast<Receiver*>(context);
    std::string& body = receiver->body;
    std::size_t n = size * count;
    if (n > receiver->limit - body.size()) {
        receiver->overLimit = true;
        return 0; // makes libcurl abort the transfer
    }
    const std::size_t needed = body.size() + n;
    if (needed > body.capacity()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(receiver->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        std::size_t want = receiver->limit;
        if (announced >= 0 && static_cast<std::uint64_t>(announced) >= needed &&
            static_cast<std::uint64_t>(announced) <= receiver->limit)
            want = static_cast<std::size_t>(announced);
        else if (needed <= kFirstReserve && kFirstReserve < receiver->limit)
            want = kFirstReserve;
        body.reserve(want);
    }
    body.append(data, n);
    return n;
}

/// A body much smaller than its reserve gives the rest back, when copying it is cheap.
void trimReserve(std::string& body) {
    constexpr std::size_t kCheapCopy = std::size_t(8) << 20;
    if (body.size() <= kCheapCopy && body.capacity() - body.size() > (std::size_t(64) << 10))
        body.shrink_to_fit();
}

/// Watches a transfer for silence. libcurl's own low-speed check averages over its last five
/// seconds, so after a few bytes a stalled transfer would run on for up to five seconds past
/// the idle time-out; this one counts from the last byte that moved either way.
/// It also ends the transfer at the exchange's deadline.
struct IdleWatch {
    std::chrono::steady_clock::duration limit{};
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    curl_off_t moved = 0;
    bool expired = false;
    bool pastDeadline = false;
};

int watchIdle(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* watch = static_cast<IdleWatch*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (now >= watch->deadline) {
        watch->pastDeadline = true;
        return 1;
    }
    if (received + sent != watch->moved) {
        watch->moved = received + sent;
        watch->lastActivity = now;
        return 0;
    }
    if (now - watch->lastActivity < watch->limit)
        return 0;
    watch->expired = true;
    return 1; // makes libcurl abort the transfer
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next)
            return false;
        list = next;
        return true;
    }
};

// How long a transfer started on the loop's thread may hold it before it moves to a worker:
// one frame. Nearly every exchange with a nearby server is over by then, and costs no thread
// hand-over (under load, each wake-up of another thread can take milliseconds).
constexpr auto kOnLoopThreadBudget = std::chrono::milliseconds(16);

// Transfers under way on this thread (more than one only when a task the loop ran while
// waiting made a request).
thread_local int tTransferDepth = 0;

/// What ends a transfer before its time: the client ended for good, the caller's stop flag, the
/// loop's wait given up.
struct Stops {
    const std::atomic<bool>& abandoned;
    const std::atomic<bool>* caller = nullptr;
    const std::atomic<bool>* givenUp = nullptr;

    bool any() const {
        return abandoned.load() || (caller && caller->load()) || (givenUp && givenUp->load());
    }
};

// Runs the multi handle's transfers until none is left or, with a deadline, until it passes.
// Returns true when the transfer is over; its result is then in code.
bool driveMulti(CURLM* multi, CURLcode& code,
                std::optional<std::chrono::steady_clock::time_point> deadline, const Stops& stops) {
    for (;;) {
        if (stops.any()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            return true;
        }
        int running = 0;
        const CURLMcode step = curl_multi_perform(multi, &running);
        if (step != CURLM_OK) {
            code = step == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
            return true;
        }
        if (running == 0) {
            int left = 0;
            code = CURLE_FAILED_INIT;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE)
                    code = message->data.result;
            return true;
        }
        int waitMs = 1000;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            waitMs = static_cast<int>(left.count());
        }
        // Wakes as soon as a socket is ready, for libcurl's own timers, or when abandon() calls.
        curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
}

/// "120 s", or "1.5 s" for a time-out that is not whole seconds.
std::string describe(std::chrono::milliseconds time) {
    const auto ms = time.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3g s", static_cast<double>(ms) / 1000.0);
    return buffer;
}

HttpResult failure(std::string description, CURLcode code = CURLE_BAD_FUNCTION_ARGUMENT,
                   HttpFailure kind = HttpFailure::Other) {
    HttpResult result;
    result.errorDescription = std::move(description);
    result.errorCode = code;
    result.failure = kind;
    return result;
}

/// How a libcurl failure reads to a user: the server was not reached, or the connection broke.
HttpFailure kindOf(CURLcode code, bool connected) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return HttpFailure::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
        // libcurl's connect time-out; its whole-transfer time-out is the deadline, told apart
        // by the caller.
        return connected ? HttpFailure::Silent : HttpFailure::Unreachable;
    case CURLE_PEER_FAILED_VERIFICATION:
        return HttpFailure::Untrusted;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return HttpFailure::Broken;
    default:
        return HttpFailure::Other;
    }
}

} // namespace

namespace {

/// scheme://host:port of an http(s) URL, lower case, with the default port filled in; empty
/// when the URL cannot be parsed.
std::string originOf(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed)
        return {};
    std::string origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = std::string(scheme) + "://" + host + ":" + port;
        for (char& c : origin)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return origin;
}

/// url without its subscriberid parameters, for a hop to another origin.
std::string withoutSecretParameters(const std::string& url) {
    const std::size_t query = url.find('?');
    if (query == std::string::npos)
        return url;
    const std::size_t fragment = url.find('#', query);
    const std::size_t end = fragment == std::string::npos ? url.size() : fragment;
    std::string kept;
    for (std::size_t pos = query + 1; pos <= end;) {
        std::size_t amp = url.find('&', pos);
        if (amp == std::string::npos || amp > end)
            amp = end;
        const std::string_view pair = std::string_view(url).substr(pos, amp - pos);
        const std::string_view name = pair.substr(0, pair.find('='));
        if (!pair.empty() && !HttpNames::isSecret(name)) {
            if (!kept.empty())
                kept.push_back('&');
            kept.append(pair);
        }
        pos = amp + 1;
    }
    std::string out = url.substr(0, kept.empty() ? query : query + 1);
    out += kept;
    out += url.substr(end);
    return out;
}

/// One request of a redirect chain.
struct Hop {
    std::string url;
    std::string method;
    const std::string* body = nullptr; ///< nullptr: none
    bool secretHeaders = true;         ///< whether subscriberid headers go along
};

/// What libcurl writes into while one hop runs. The handle holds pointers into it, so it stays
/// where it was made until forget() has taken them back.
struct TransferState {
    TransferState() = default;
    TransferState(const TransferState&) = delete;
    TransferState& operator=(const TransferState&) = delete;

    HeaderList headers;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Receiver receiver;
    IdleWatch idle;
};

/// The request's headers as libcurl sends them; false when memory ran out.
bool addHeaders(const HttpRequest& request, const Hop& hop, HeaderList& headers) {
    bool callerSetsExpect = false;
    for (const auto& [name, value] : request.headers) {
        if (!hop.secretHeaders && HttpNames::isSecret(name))
            continue;
        if (HttpNames::equalIgnoringCase(name, "Expect"))
            callerSetsExpect = true;
        // "Name:" alone would tell libcurl to drop the header; "Name;" sends it empty.
        if (!headers.add(value.empty() ? name + ";" : name + ": " + value))
            return false;
    }
    // The server gets the body straight away rather than after a second's wait for
    // "100 Continue", which many servers never send.
    return callerSetsExpect || !hop.body || headers.add("Expect:");
}

/// What every hop sets: where it goes, how it is checked, where the reply goes, the method and
/// the body.
void setUp(CURL* h, const Hop& hop, TransferState& state) {
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, state.errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    // Redirects are followed hop by hop by the caller, which decides what each hop may carry.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    state.receiver.handle = h;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state.receiver);
    if (state.headers.list)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, state.headers.list);

    const std::string& method = hop.method;
    if (method == "GET" && !hop.body) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "POST" || hop.body) {
            const std::string empty;
            const std::string& body = hop.body ? *hop.body : empty;
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            // libcurl copies nothing: hop.body outlives the transfer, and an empty body needs
            // no bytes at all.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, hop.body ? hop.body->data() : "");
        }
        if (method != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

/// The settings' limits: the connect and idle time-outs, the exchange's deadline and the
/// largest body.
void setLimits(CURL* h, const HttpSettings& current, std::chrono::steady_clock::time_point deadline,
               TransferState& state) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(current.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(current.idleTimeout.count()));
    state.idle.limit = current.idleTimeout;
    state.idle.deadline = deadline;
    // The progress callback runs about once a second when nothing moves; libcurl's own timer
    // ends the transfer at the deadline to the millisecond.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(left.count())));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watchIdle);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state.idle);
    state.receiver.limit = current.maxBodyBytes;
    // An announced length over the limit stops the transfer before any of the body arrives.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(current.maxBodyBytes));
}

/// Runs the transfer on the multi handle to its end. With a loop (the caller is its thread) it
/// runs here for at most one frame, then on a worker while the loop runs; a wait the user gives
/// up sets givenUp and ends the transfer at once.
CURLcode drive(CURLM* m, RunLoop* loop, const Stops& stops, std::atomic<bool>& givenUp) {
    CURLcode code = CURLE_OK;
    if (!loop) {
        driveMulti(m, code, std::nullopt, stops);
    } else if (!driveMulti(m, code, std::chrono::steady_clock::now() + kOnLoopThreadBudget,
                           stops)) {
        // Still going after a frame: the rest runs on a worker while the loop keeps running;
        // the worker's last act is to post its end back. The flag is shared: when the wait is
        // given up, that post comes after this call is over.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread worker([m, &code, done, loop, &stops] {
            driveMulti(m, code, std::nullopt, stops);
            loop->post([done] { done->store(true); });
        });
        if (!loop->waitFor([&done] { return done->load(); })) {
            // The user gave up: the worker ends the transfer at once and the reply is dropped.
            givenUp.store(true);
            curl_multi_wakeup(m);
        }
        worker.join();
    }
    return code;
}

/// The hop's result from libcurl's code: the reply (and where a 3xx sends it, in location), or
/// which failure ended it and how that reads to a user.
HttpResult outcome(CURL* h, CURLcode code, TransferState& state, const HttpSettings& current,
                   std::chrono::steady_clock::time_point deadline, bool abandoned,
                   const Stops& stops, std::string& location) {
    HttpResult result;
    result.errorCode = code;
    // A request that went out had a connection (a reused one reports no connect time).
    long requestBytes = 0;
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &requestBytes);
    const bool connected = requestBytes > 0;
    // Also after a failure: a reply whose body was cut off, too large or stalled still tells
    // the caller that the server was reached and what it answered. 0 when nothing came back.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    if (code == CURLE_OK) {
        result.transportOk = true;
        result.body = std::move(state.receiver.body);
        trimReserve(result.body);
        char* redirect = nullptr;
        if (result.status / 100 == 3 &&
            curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
            location = redirect;
    } else if (code == CURLE_ABORTED_BY_CALLBACK && abandoned) {
        result.errorDescription = "transfer abandoned: the HTTP client was ended";
        result.failure = HttpFailure::Stopped;
    } else if (code == CURLE_ABORTED_BY_CALLBACK && stops.any()) {
        result.errorDescription = "transfer abandoned: the exchange was given up";
        result.failure = HttpFailure::Stopped;
    } else if (state.receiver.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
        result.errorDescription =
            "reply larger than " + std::to_string(current.maxBodyBytes) + " bytes";
        result.failure = HttpFailure::TooLarge;
    } else if (state.idle.pastDeadline ||
               (code == CURLE_OPERATION_TIMEDOUT &&
                // libcurl's timer was set in whole milliseconds, rounded down.
                std::chrono::steady_clock::now() + std::chrono::milliseconds(10) >= deadline)) {
        result.errorDescription = "no complete reply within " + describe(current.deadline);
        result.failure = HttpFailure::Deadline;
    } else if (state.idle.expired) {
        result.errorDescription =
            "nothing arrived for " + std::to_string(current.idleTimeout.count()) + " s";
        result.failure = connected ? HttpFailure::Silent : HttpFailure::Unreachable;
    } else {
        result.errorDescription =
            state.errorBuffer[0] ? state.errorBuffer : curl_easy_strerror(code);
        result.failure = kindOf(code, connected);
    }
    return result;
}

/// Takes back the handle's pointers into a TransferState about to go.
void forget(CURL* h) {
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
}

} // namespace

class CurlTransport final : public HttpTransport {
  public:
    CurlTransport() {
        initialiseCurlOnce();
        handle = curl_easy_init();
        multi = curl_multi_init();
    }
    ~CurlTransport() override {
        if (handle)
            curl_easy_cleanup(handle);
        if (multi)
            curl_multi_cleanup(multi);
    }
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    HttpResult perform(const HttpRequest& request, const HttpSettings& current, RunLoop* loop,
                       const std::atomic<bool>* stop) override;

    void interrupt() override {
        if (multi)
            curl_multi_wakeup(multi);
    }

    void abandon() override {
        abandoned = true;
        // curl_multi_wakeup may be called from any thread; the transfer's thread then sees the
        // flag. A nested transfer on handles of its own sees it after at most one wait of a
        // second.
        if (multi)
            curl_multi_wakeup(multi);
    }

  private:
    // One easy handle keeps its connection cache, so requests to the same server reuse the
    // connection. libcurl handles are not thread-safe: one transfer at a time.
    // Transfers are driven through a multi handle, so that one started on the loop's thread can
    // move to a worker part-way; it holds the connection cache.
    std::mutex handleMutex;
    CURL* handle = nullptr;
    CURLM* multi = nullptr;
    /// Set once by abandon(); read by every transfer between its waits.
    std::atomic<bool> abandoned{false};

    /// The system's certificates and a private authority's in one PEM text, read once per
    /// pair of files; nullptr when the private file cannot be read.
    const std::string* authorities(const std::string& system, const std::string& extra) {
        std::lock_guard lock(storeMutex);
        if (storeKey != system + '\n' + extra || !store) {
            storeKey = system + '\n' + extra;
            store.reset();
            std::string extraText;
            if (!readText(extra, extraText) || extraText.find("-----BEGIN") == std::string::npos)
                return nullptr;
            std::string text;
            if (!system.empty())
                readText(system, text);
            text += "\n" + extraText;
            store = std::make_unique<std::string>(std::move(text));
        }
        return store.get();
    }
    static bool readText(const std::string& path, std::string& out) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return false;
        char buffer[65536];
        std::size_t n = 0;
        // A certificate file is small; anything past 16 MiB is not one.
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && out.size() < (16u << 20))
            out.append(buffer, n);
        std::fclose(f);
        return true;
    }
    std::mutex storeMutex;
    std::string storeKey;
    std::unique_ptr<std::string> store;

    /// One hop of a request. With a loop (the caller is its thread) the transfer runs here for
    /// at most one frame, then on a worker while the loop runs. A 3xx reply that names where to
    /// go leaves the absolute URL in location.
    HttpResult transfer(const HttpRequest& request, const Hop& hop, const HttpSettings& current,
                        std::chrono::steady_clock::time_point deadline, RunLoop* loop,
                        const std::atomic<bool>* stop, std::string& location);

    /// The handles one transfer uses: this client's (held under its lock) or, for a transfer
    /// nested in another on the same thread, handles of its own.
    struct Handles {
        Handles() = default;
        Handles(const Handles&) = delete;
        Handles& operator=(const Handles&) = delete;
        ~Handles() {
            if (ownEasy)
                curl_easy_cleanup(ownEasy);
            if (ownMulti)
                curl_multi_cleanup(ownMulti);
        }
        std::unique_lock<std::mutex> lock;
        CURL* easy = nullptr;
        CURLM* multi = nullptr;
        CURL* ownEasy = nullptr;
        CURLM* ownMulti = nullptr;
    };
    void acquire(Handles& handles);
    /// Adds a private authority to the system's certificates when the hop goes to one of the
    /// servers it is for; false when its file cannot be read.
    bool trustPrivateAuthority(CURL* h, const Hop& hop, const HttpSettings& current);
};

HttpResult CurlTransport::perform(const HttpRequest& request, const HttpSettings& current,
                                  RunLoop* loop, const std::atomic<bool>* stop) {
    for (const auto& [name, value] : request.headers)
        if (!validHeader(name, value))
            return failure("invalid HTTP header \"" + name + "\"");
    std::string method = request.method.empty() ? "GET" : request.method;
    for (unsigned char c : method)
        if (!std::isalpha(c) && c != '-' && c != '_')
            return failure("invalid HTTP method \"" + method + "\"");

    if (abandoned)
        return failure("the HTTP client was ended", CURLE_ABORTED_BY_CALLBACK,
                       HttpFailure::Stopped);
    if (stop && stop->load())
        return failure("the exchange was given up", CURLE_ABORTED_BY_CALLBACK,
                       HttpFailure::Stopped);

    const auto deadline = std::chrono::steady_clock::now() + current.deadline;
    const std::string origin = originOf(request.url);
    Hop hop{request.url, method, request.body.empty() ? nullptr : &request.body, true};
    for (long redirects = 0;; ++redirects) {
        std::string location;
        HttpResult result = transfer(request, hop, current, deadline, loop, stop, location);
        if (location.empty())
            return result;
        // A redirect not followed ends the exchange as a failure with the 3xx status.
        result.transportOk = false;
        result.body.clear();
        if (redirects >= current.maxRedirects) {
            result.errorDescription =
                "Maximum (" + std::to_string(current.maxRedirects) + ") redirects followed";
            result.errorCode = CURLE_TOO_MANY_REDIRECTS;
            result.failure = HttpFailure::Other;
            return result;
        }
        const std::string next = originOf(location);
        if (current.redirectsWithinOrigin && next != origin) {
            result.errorDescription = "redirect to another server not followed";
            result.errorCode = CURLE_TOO_MANY_REDIRECTS;
            result.failure = HttpFailure::Other;
            return result;
        }
        // The body (a recording, with the subscriber id in its headers) was meant for this
        // server only.
        if (hop.method == "POST" && next != origin) {
            result.errorDescription = "redirect of a POST to another server not followed";
            result.errorCode = CURLE_TOO_MANY_REDIRECTS;
            result.failure = HttpFailure::Other;
            return result;
        }
        // 301, 302 and 303 turn a POST into a GET without a body, as browsers do; 303 turns
        // everything but HEAD into a GET. 307 and 308 repeat the request as it was.
        if ((result.status == 303 && hop.method != "HEAD") ||
            (hop.method == "POST" && (result.status == 301 || result.status == 302))) {
            hop.method = "GET";
            hop.body = nullptr;
        }
        hop.secretHeaders = next == origin;
        hop.url = hop.secretHeaders ? location : withoutSecretParameters(location);
    }
}

void CurlTransport::acquire(Handles& handles) {
    // A task the loop runs while this thread waits for a slow transfer may make a request of
    // its own: it gets handles (and a connection) of its own instead of waiting for the ones
    // this thread holds.
    if (tTransferDepth > 0) {
        handles.easy = handles.ownEasy = curl_easy_init();
        handles.multi = handles.ownMulti = curl_multi_init();
    } else {
        handles.lock = std::unique_lock(handleMutex);
        handles.easy = handle;
        handles.multi = multi;
    }
}

bool CurlTransport::trustPrivateAuthority(CURL* h, const Hop& hop, const HttpSettings& current) {
    if (current.privateAuthorityFile.empty())
        return true;
    const std::string here = originOf(hop.url);
    bool trusted = false;
    for (const std::string& server : current.privateAuthorityServers)
        trusted = trusted || (!here.empty() && originOf(server) == here);
    if (!trusted)
        return true;
    // Added to the system's certificates, not put in their place: one store of both.
    char* system = nullptr;
    curl_easy_getinfo(h, CURLINFO_CAINFO, &system);
    const std::string* store = authorities(system ? system : "", current.privateAuthorityFile);
    if (!store)
        return false;
    curl_blob blob{const_cast<char*>(store->data()), store->size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    return true;
}

HttpResult CurlTransport::transfer(const HttpRequest& request, const Hop& hop,
                                   const HttpSettings& current,
                                   std::chrono::steady_clock::time_point deadline, RunLoop* loop,
                                   const std::atomic<bool>* stop, std::string& location) {
    TransferState state;
    if (!addHeaders(request, hop, state.headers))
        return failure("out of memory", CURLE_OUT_OF_MEMORY);

    struct Depth {
        Depth() { ++tTransferDepth; }
        ~Depth() { --tTransferDepth; }
    };
    Handles handles;
    acquire(handles);
    CURL* h = handles.easy;
    CURLM* m = handles.multi;
    if (!h || !m)
        return failure("cannot initialise the HTTP library", CURLE_FAILED_INIT);
    const Depth depth;
    // Resets options only: live connections stay in the handle's cache.
    curl_easy_reset(h);

    setUp(h, hop, state);
    setLimits(h, current, deadline, state);
    if (!trustPrivateAuthority(h, hop, current))
        return failure("cannot read the certificates in " + current.privateAuthorityFile,
                       CURLE_SSL_CACERT_BADFILE);

    if (curl_multi_add_handle(m, h) != CURLM_OK)
        return failure("cannot start the transfer", CURLE_FAILED_INIT);
    std::atomic<bool> givenUp{false};
    const Stops stops{abandoned, stop, &givenUp};
    const CURLcode code = drive(m, loop, stops, givenUp);
    curl_multi_remove_handle(m, h);

    HttpResult result = outcome(h, code, state, current, deadline, abandoned, stops, location);
    forget(h);
    return result;
}

namespace {

std::unique_ptr<HttpTransport> create() {
    return std::make_unique<CurlTransport>();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const HttpPlugin* quilloras_http_plugin_v1() {
    static const HttpPlugin plugin{create};
    return &plugin;
}
