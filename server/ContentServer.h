#pragma once

#include "AccessLog.h"
#include "ContentService.h"
#include "Result.h"
#include "TrustedProxies.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

/// The HTTP face of the content service: the catalogue requests as GET on /catalogue (and /),
/// the recording upload as POST on /upload, one access line per request on standard error.
///
/// Event-driven (Boost.Beast's parser on Boost.Asio): an io_context per thread, one acceptor
/// handing each new connection to the next context, so an idle or slow connection costs a
/// socket and a small buffer, never a thread. Every limit below bounds what one client can
/// make the server hold or wait for.
class ContentServer {
  public:
    struct Limits {
        /// Longest request line (method, target, version); beyond it 414.
        std::size_t maxRequestLine = 8 * 1024;
        /// Header fields in all, and how many; beyond either 431.
        std::size_t maxHeaderBytes = 16 * 1024;
        std::size_t maxHeaderFields = 100;
        /// The whole header must have come this long after its first byte; else 408.
        std::chrono::milliseconds headerTimeout{10'000};
        /// How long a connection may wait for the first byte of its next request.
        std::chrono::milliseconds keepAliveTimeout{5'000};
        /// A body must arrive within bodyTimeout plus its size at minBodyRate; a body that
        /// ends or stalls before its Content-Length is a 400 and is never handled.
        std::chrono::milliseconds bodyTimeout{10'000};
        std::size_t minBodyRate = 32 * 1024; ///< bytes per second
        /// Open connections from one address, and in all; a connection beyond either closes
        /// the oldest idle one (waiting for or reading a request header).
        std::size_t maxConnectionsPerAddress = 1024;
        std::size_t maxConnections = 10'000;
        /// Bodies being received, counted at their announced length (at --max-upload when
        /// chunked) from their header until their request has been answered, in all and from
        /// one address; an upload beyond either is refused with 503 from its header.
        std::size_t maxBodyBytes = 128u << 20;
        std::size_t maxBodyBytesPerAddress = 32u << 20;
        int backlog = 4096;
        /// Threads that run the connections; 0: one per core.
        unsigned threads = 0;
        /// Threads that run the requests which may wait for the database, so that the threads
        /// of the connections never do; a request waits for one at most databaseQueueTimeout,
        /// then fails (error 1) without running.
        unsigned databaseThreads = 8;
        std::chrono::milliseconds databaseQueueTimeout{5'000};
        /// How often uploads never named are swept away (ContentService::sweep).
        std::chrono::milliseconds sweepInterval{3'600'000};
        /// Peers whose X-Forwarded-For names the client that the limits per address count.
        TrustedProxies trustedProxies;
    };

    explicit ContentServer(ContentService& service);
    ContentServer(ContentService& service, Limits limits);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    /// Binds the address; port 0 picks a free one. An error saying why when it cannot.
    Result<void> bind(const std::string& host, int port);
    int port() const { return port_; }
    /// Serves until stop(); returns at once when bind() did not succeed.
    void run();
    /// Ends run(), or makes a run() that has not begun yet return at once: safe from any
    /// thread and more than once. Always true; the result is kept for callers that retried.
    bool stop();

    /// The access log tag of a subscriber id: a keyed hash, the same for one id during one
    /// run, from which the id cannot be read back.
    std::string subscriberTag(const std::string& subscriber) const;
    /// The key of those tags as 32 hex digits (surrounding white space ignored), instead of a
    /// random one: processes sharing a key tag an id alike. false, keeping the key, when the
    /// text is no such key. Call before run().
    bool setTagKey(const std::string& hex);
    void setAccessLog(bool on) { accessLog_ = on; }
    /// Where the access lines go (standard error unless told), and how many bytes of them each
    /// thread may hold while the output is slow; beyond them lines are dropped and counted.
    /// Call before run(); the descriptor stays the caller's.
    void setAccessLogOutput(int fd, std::size_t bufferBytes = AccessLog::kDefaultBufferBytes);
    const Limits& limits() const { return limits_; }

  private:
    struct Engine;
    class Connection;
    class DatabaseThreads;
    /// One request as the transport hands it on, and what goes back.
    struct Exchange;

    /// Whether the request may wait for the database, and so must run on a database thread.
    bool needsDatabase(Exchange& exchange) const;
    void serve(Exchange& exchange);
    /// The address of the client a request is for: the peer, or whom a trusted proxy names.
    std::string clientOf(const Exchange& exchange) const;
    void logAccess(const std::string& remote, const std::string& method, const std::string& path,
                   int requestId, int status, int errorCode, std::size_t bytes, double millis,
                   const std::string& subscriber) const;

    ContentService& service_;
    Limits limits_;
    std::unique_ptr<Engine> engine_;
    int port_ = 0;
    bool bound_ = false;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> accessLog_{true};
    std::unique_ptr<AccessLog> log_;
    std::uint64_t tagKey_[2];
};
