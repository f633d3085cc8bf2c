/*
 * Carries out HTTP requests by choosing between two transports, and keeps secrets out of log text.
 * perform copies the settings, adds the process-wide private authority if the client names none,
 * then uses the plain socket transport for URLs it carries or else the plugin transport, which
 * Impl::get loads on first need. abandon and interrupt may come from other threads, so they reach
 * the plugin transport through an atomic pointer. redactUrl and redactHeader stand apart and share
 * HttpNames::isSecret.
 */
#include "HttpClient.h"

#include "HttpTransport.h"
#include "PlainHttpTransport.h"
#include "Plugins.h"
#include "RunLoop.h"

#include <atomic>
#include <mutex>

namespace {

LazyPlugin<HttpPlugin> gPlugin{"http", "libquilloras-http.so", QUILLORAS_HTTP_ENTRY};

// The failure result for a plugin that did not load, used by perform and by the plain transport's
// fallback; gPlugin.error() supplies the reason.
HttpResult unavailable() {
    HttpResult result;
    result.errorDescription = "the HTTP transport cannot be loaded: " + gPlugin.error();
    result.errorCode = HttpTransport::kUnavailable;
    result.failure = HttpFailure::Other;
    return result;
}

} // namespace

bool HttpClient::transportLoaded() {
    return gPlugin.loaded();
}

namespace {
std::mutex gAuthorityMutex;
std::string gAuthorityFile;
std::vector<std::string> gAuthorityServers;
} // namespace

void HttpClient::trustPrivateAuthority(std::string file, std::vector<std::string> serverUrls) {
    std::lock_guard lock(gAuthorityMutex);
    gAuthorityFile = std::move(file);
    // Tests the member because file has been moved from. Without a file the server list is dropped
    // too, so the pair stays consistent.
    gAuthorityServers = gAuthorityFile.empty() ? std::vector<std::string>() : std::move(serverUrls);
}

struct HttpClient::Impl {
    std::mutex settingsMutex;
    HttpSettings settings;

    // http:// to this machine needs no library; a hop it does not carry goes to libcurl.
    PlainHttpTransport plain{[this](const HttpRequest& request, const HttpSettings& current,
                                    RunLoop* loop, const std::atomic<bool>* stop) {
        HttpTransport* transport = get();
        return transport ? transport->perform(request, current, loop, stop) : unavailable();
    }};

    // Made on the first request, by the thread that performs it: the plugin loads there.
    std::once_flag once;
    std::unique_ptr<HttpTransport> owned;
    std::atomic<HttpTransport*> transport{nullptr};
    std::atomic<bool> abandoned{false};

    HttpTransport* get() {
        // call_once makes concurrent first requests wait for one load. A failed load also uses up
        // the flag: transport stays null and this client does not try again.
        std::call_once(once, [this] {
            const HttpPlugin* plugin = gPlugin.get();
            if (!plugin)
                return;
            owned = plugin->create();
            transport.store(owned.get());
            // abandon() either saw the transport or set the flag before it was stored.
            if (abandoned.load())
                owned->abandon();
        });
        return transport.load();
    }
};

HttpClient::HttpClient(HttpSettings settings) : impl_(std::make_unique<Impl>()) {
    impl_->settings = settings;
}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

const HttpSettings& HttpClient::settings() const {
    return impl_->settings;
}

void HttpClient::setSettings(HttpSettings settings) {
    std::lock_guard lock(impl_->settingsMutex);
    impl_->settings = settings;
}

HttpResult HttpClient::get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return perform(request);
}

void HttpClient::abandon() {
    // Set before transport is read, mirroring get(), which stores transport before it reads the
    // flag. Swapping either pair would let both sides miss each other and leave a new transport
    // running.
    impl_->abandoned.store(true);
    impl_->plain.abandon();
    if (HttpTransport* transport = impl_->transport.load())
        transport->abandon();
}

void HttpClient::interrupt() {
    impl_->plain.interrupt();
    if (HttpTransport* transport = impl_->transport.load())
        transport->interrupt();
}

HttpResult HttpClient::perform(const HttpRequest& request, const std::atomic<bool>* stop) {
    // A copy, so the lock is not held during the transfer and a setSettings meanwhile affects
    // later requests.
    HttpSettings current;
    {
        std::lock_guard lock(impl_->settingsMutex);
        current = impl_->settings;
    }
    if (current.privateAuthorityFile.empty()) {
        std::lock_guard lock(gAuthorityMutex);
        current.privateAuthorityFile = gAuthorityFile;
        current.privateAuthorityServers = gAuthorityServers;
    }
    RunLoop& loop = RunLoop::main();
    RunLoop* waiting = loop.isLoopThread() ? &loop : nullptr;
    if (current.plainHttp && PlainHttpTransport::carries(request.url))
        return impl_->plain.perform(request, current, waiting, stop);
    HttpTransport* transport = impl_->get();
    if (!transport)
        return unavailable();
    return transport->perform(request, current, waiting, stop);
}

std::string redactUrl(std::string_view url) {
    std::size_t query = url.find('?');
    if (query == std::string_view::npos)
        return std::string(url);
    std::size_t fragment = url.find('#', query);
    std::size_t end = fragment == std::string_view::npos ? url.size() : fragment;

    std::string out(url.substr(0, query + 1));
    std::size_t pos = query + 1;
    // In p?a=1&subscriberid=9#f, a=1 is copied, the second pair loses its 9 to the placeholder and
    // #f is appended after the loop. pos may equal end, for an empty query or a trailing '&'; the
    // pair is then empty.
    while (pos <= end) {
        std::size_t amp = url.find('&', pos);
        // An '&' beyond end belongs to the fragment and does not separate pairs.
        if (amp == std::string_view::npos || amp > end)
            amp = end;
        std::string_view pair = url.substr(pos, amp - pos);
        std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && HttpNames::isSecret(pair.substr(0, eq))) {
            out.append(pair.substr(0, eq + 1));
            out.append("<redacted>");
        } else {
            out.append(pair);
        }
        if (amp == end)
            break;
        out.push_back('&');
        pos = amp + 1;
    }
    out.append(url.substr(end));
    return out;
}

std::string redactHeader(std::string_view name, std::string_view value) {
    std::string out(name);
    out.append(": ");
    out.append(HttpNames::isSecret(name) ? std::string_view("<redacted>") : value);
    return out;
}
