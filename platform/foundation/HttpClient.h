#pragma once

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
};

/// A synchronous HTTP client on libcurl with TLS verification on. One client keeps its
/// connections alive between requests. Redirects are followed here, hop by hop: only to http(s),
/// a POST never to another origin (scheme, host and port), and a hop to another origin than the
/// request's own carries neither a subscriberid header nor a subscriberid parameter. Called on the
/// main run loop's thread, the transfer runs on a worker while the loop waits (RunLoop::waitFor),
/// so the UI keeps painting. libcurl lives in a plugin (HttpTransport.h) that the first request
/// of the process loads, on the thread that makes it; when it cannot be loaded, every request
/// fails with a transport failure that says why.
class HttpClient {
public:
    explicit HttpClient(HttpSettings settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// The process-wide client.
    static HttpClient& shared();

    HttpResult perform(const HttpRequest& request);
    HttpResult get(const std::string& url);

    const HttpSettings& settings() const;
    void setSettings(HttpSettings settings);

    /// Ends this client's use, from any thread: a transfer under way stops at once with a
    /// transport failure (its connection is closed, nothing of its reply is kept), and every
    /// later perform fails without sending anything. For a process that is quitting and must
    /// not wait for a slow server.
    void abandon();

    /// Whether the process has loaded the transport (libcurl) so far; loads nothing.
    static bool transportLoaded();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Percent-encodes everything but RFC 3986 unreserved characters.
std::string percentEncode(std::string_view text);
/// Returns url with the value of every subscriberid parameter replaced by <redacted>, for logs.
std::string redactUrl(std::string_view url);
/// "name: value" for logs, with the value of a subscriberid header (any case) replaced by
/// <redacted>.
std::string redactHeader(std::string_view name, std::string_view value);
