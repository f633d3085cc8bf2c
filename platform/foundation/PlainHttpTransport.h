#pragma once

// HTTP/1.1 over a plain socket, for http:// URLs to a literal address or localhost: the
// requests the shipped settings make. It needs no library, so the first request of a launch does
// not wait for libcurl's tree to be loaded (HttpTransport.h). Everything else (https, other
// host names, a proxy, a URL it does not read plainly) goes to libcurl, also a redirect hop that
// leads there. It keeps libcurl's side of the contract: the same request bytes, limits, error
// texts and codes (CURLcode numbers).

#include "HttpTransport.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

class PlainHttpTransport final : public HttpTransport {
  public:
    /// Performs a request this transport does not carry (a redirect hop to https), as
    /// HttpTransport::perform does.
    using Fallback = std::function<HttpResult(const HttpRequest&, const HttpSettings&, RunLoop*,
                                              const std::atomic<bool>*)>;

    explicit PlainHttpTransport(Fallback fallback);
    ~PlainHttpTransport() override;
    PlainHttpTransport(const PlainHttpTransport&) = delete;
    PlainHttpTransport& operator=(const PlainHttpTransport&) = delete;

    /// Whether a request to url goes over this transport: an http URL to an IPv4 address or
    /// localhost, in characters sent as they stand, with no proxy named in the environment
    /// (http_proxy, all_proxy, ALL_PROXY, which libcurl would honour).
    static bool carries(std::string_view url);

    HttpResult perform(const HttpRequest& request, const HttpSettings& settings, RunLoop* loop,
                       const std::atomic<bool>* stop) override;
    void abandon() override;
    void interrupt() override;

    struct Url;
    class Exchange;

  private:
    Fallback fallback_;
    std::atomic<bool> abandoned_{false};

    // One connection kept alive between requests, as libcurl's handle keeps its own.
    std::mutex idleMutex_;
    int idleFd_ = -1;
    std::string idleOrigin_;

    // The wake-up descriptors of the exchanges under way, for interrupt() and abandon().
    std::mutex wakeMutex_;
    std::set<int> wakes_;

    friend class Exchange;
    int takeIdle(const std::string& origin);
    void keepIdle(int fd, const std::string& origin);
    void watch(int wakeFd);
    void unwatch(int wakeFd);
    void wakeAll();
};
