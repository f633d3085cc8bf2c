#pragma once

#include "ContentService.h"

#include <atomic>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

/// The HTTP face of the content service: the catalogue requests as GET on /catalogue (and /),
/// the recording upload as POST on /upload, one access line per request on standard error.
class ContentServer {
  public:
    explicit ContentServer(ContentService& service);
    ~ContentServer();

    /// Binds the address; port 0 picks a free one. false, with a reason, when it cannot.
    bool bind(const std::string& host, int port, std::string& error);
    int port() const { return port_; }
    /// Serves until stop(); returns at once when bind() did not succeed.
    void run();
    /// Ends run(): safe from any thread and more than once. Returns false when the server was
    /// not listening yet (a stop that came too early); call it again then.
    bool stop();

    /// The access log tag of a subscriber id: a keyed hash, the same for one id during one
    /// run, from which the id cannot be read back.
    std::string subscriberTag(const std::string& subscriber) const;
    void setAccessLog(bool on) { accessLog_ = on; }

  private:
    void logAccess(const std::string& remote, const std::string& method, const std::string& path,
                   int requestId, int status, int errorCode, std::size_t bytes, double millis,
                   const std::string& subscriber) const;

    ContentService& service_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
    bool bound_ = false;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> accessLog_{true};
    std::uint64_t tagKey_[2];
};
