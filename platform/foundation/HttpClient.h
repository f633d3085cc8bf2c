#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    /// Sent in this order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

/// Why no whole reply came.
enum class HttpFailure {
    None,
    /// No connection could be made: refused, an unknown host, no answer to the connection
    /// attempt within the connect time-out.
    Unreachable,
    /// The connection ended before the whole reply had come (reset, closed without a reply).
    Broken,
    /// Nothing arrived for the idle time-out.
    Silent,
    /// The reply was not complete by the exchange's deadline.
    Deadline,
    /// The reply was larger than the body limit.
    TooLarge,
    /// The caller stopped waiting (a wait given up, a stop flag set), or the client was ended.
    Stopped,
    /// The server's TLS certificate could not be verified (an unknown issuer, another host's
    /// name, expired): nothing was sent.
    Untrusted,
    /// Anything else: a bad URL or header, TLS, a redirect not followed, no transport.
    Other,
};

struct HttpResult {
    /// False when no HTTP reply arrived (refused, time-out, bad URL, TLS, size limit...).
    bool transportOk = false;
    /// HTTP status of the final reply after redirects, also when its transfer then failed (a
    /// body cut off, over the size limit or stalled); 0 when no reply arrived at all.
    long status = 0;
    std::string body;
    /// Readable description of a transport failure; empty when transportOk.
    std::string errorDescription;
    /// libcurl's code for a transport failure (CURLcode); 0 when transportOk.
    long errorCode = 0;
    /// None exactly when transportOk.
    HttpFailure failure = HttpFailure::None;
};

struct HttpSettings {
    std::chrono::seconds connectTimeout{60};
    /// A transfer that receives nothing for this long is abandoned.
    std::chrono::seconds idleTimeout{60};
    /// The whole exchange, redirects included, is abandoned when it is not over by then, however
    /// steadily bytes trickle in.
    std::chrono::milliseconds deadline{std::chrono::seconds(120)};
    long maxRedirects = 10;
    /// Follows a redirect only to the request's own origin (scheme, host and port); one to
    /// another ends the exchange as a failure with its 3xx status.
    bool redirectsWithinOrigin = false;
    /// Bodies beyond this are refused with a transport failure while they stream; the body
    /// buffer never holds more.
    std::size_t maxBodyBytes = std::size_t(256) << 20;
    /// Certificates (a PEM file) trusted beside the system's, for requests to the origins
    /// (scheme, host and port) of these URLs only. Filled in from trustPrivateAuthority.
    std::string privateAuthorityFile;
    std::vector<std::string> privateAuthorityServers;
    /// http:// requests to an IPv4 address or localhost go over a plain socket
    /// (PlainHttpTransport.h) instead of libcurl, which then loads only for the rest.
    bool plainHttp = true;
};

/// A synchronous HTTP client with TLS verification on: libcurl, or a plain HTTP/1.1 exchange for
/// http:// to this machine (HttpSettings::plainHttp), the same contract either way. One client
/// keeps its connections alive between requests. Redirects are followed here, hop by hop: only to
/// http(s), a POST never to another origin (scheme, host and port), and a hop to another origin
/// than the request's own carries neither a subscriberid header nor a subscriberid parameter.
/// Called on the main run loop's thread, the transfer runs on a worker while the loop waits
/// (RunLoop::waitFor), so the UI keeps painting. libcurl lives in a plugin (HttpTransport.h) that
/// the first request that needs it loads, on the thread that makes it; when it cannot be loaded,
/// every such request fails with a transport failure that says why.
class HttpClient {
  public:
    explicit HttpClient(HttpSettings settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// The process-wide client.
    static HttpClient& shared();

    /// Performs the request. Called on the main run loop's thread, the transfer ends as stopped
    /// when the loop's wait is given up (RunLoop::giveUpWaits). From any thread, it also ends
    /// as stopped once *stop is set and interrupt() is called (a stop set before it starts
    /// sends nothing).
    HttpResult perform(const HttpRequest& request, const std::atomic<bool>* stop = nullptr);
    HttpResult get(const std::string& url);

    /// Makes the transfers under way look at their stop flags at once. Thread-safe.
    void interrupt();

    const HttpSettings& settings() const;
    void setSettings(HttpSettings settings);

    /// Ends this client's use, from any thread: a transfer under way stops at once with a
    /// transport failure (its connection is closed, nothing of its reply is kept), and every
    /// later perform fails without sending anything. For a process that is quitting and must
    /// not wait for a slow server.
    void abandon();

    /// Whether the process has loaded libcurl's transport so far; loads nothing.
    static bool transportLoaded();

    /// Has every client of the process trust the certificates in file beside the system's,
    /// for the origins of serverUrls only; an empty file trusts the system's alone again.
    static void trustPrivateAuthority(std::string file, std::vector<std::string> serverUrls);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Returns url with the value of every subscriberid parameter replaced by <redacted>, for logs.
std::string redactUrl(std::string_view url);
/// "name: value" for logs, with the value of a subscriberid header (any case) replaced by
/// <redacted>.
std::string redactHeader(std::string_view name, std::string_view value);
