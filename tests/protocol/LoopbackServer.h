#pragma once

// A small HTTP server on 127.0.0.1 for the request tests: it records every request it receives
// and answers with whatever the test set for the path (404 for an unknown path).

#include "LoopbackHttpServer.h"
#include "LoopbackSocket.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct CannedReply {
    int status = 200;
    std::string body;
};

class LoopbackServer {
  public:
    int port() const { return http_.port(); }
    std::string url(const std::string& path) const { return http_.url(path); }

    void reply(const std::string& path, int status, std::string body) {
        std::lock_guard lock(mutex_);
        replies_[path] = CannedReply{status, std::move(body)};
    }

    std::vector<ReceivedRequest> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    ReceivedRequest last() const {
        std::lock_guard lock(mutex_);
        return received_.empty() ? ReceivedRequest{} : received_.back();
    }

  private:
    void handle(const httplib::Request& req, httplib::Response& res) {
        CannedReply reply{404, ""};
        {
            std::lock_guard lock(mutex_);
            received_.push_back(ReceivedRequest::of(req));
            auto it = replies_.find(req.path);
            if (it != replies_.end())
                reply = it->second;
        }
        res.status = reply.status;
        res.set_content(reply.body, "application/octet-stream");
    }

    mutable std::mutex mutex_;
    std::map<std::string, CannedReply> replies_;
    std::vector<ReceivedRequest> received_;
    LoopbackHttpServer http_{
        LoopbackHttpServer::Methods::GetAndPost,
        [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); }};
};

/// A loopback URL on which nothing listens.
inline std::string unusedLoopbackUrl() {
    return "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/";
}
