#pragma once

// A content server on 127.0.0.1 for the media screen tests. Each request id (and the upload
// path) has a queue of replies; the last one of a queue keeps answering. Every request is
// recorded so a test can check what the screens sent, and in which order.

#include "LoopbackHttpServer.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class MediaScreensServer {
  public:
    static constexpr int kUpload = -2;

    std::string url(const std::string& path) const { return http_.url(path); }

    /// Queues a reply body (status 200) for a request id, or kUpload for the upload.
    void reply(int requestId, std::string body) {
        std::lock_guard lock(mutex_);
        replies_[requestId].push_back(std::move(body));
    }

    /// Forgets the replies queued for a request id.
    void replyReset(int requestId) {
        std::lock_guard lock(mutex_);
        replies_.erase(requestId);
    }

    std::vector<ReceivedRequest> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<ReceivedRequest> received(int requestId) const {
        std::vector<ReceivedRequest> out;
        for (auto& r : received())
            if ((requestId == kUpload) == (r.method == "POST") &&
                (requestId == kUpload || r.requestId() == requestId))
                out.push_back(r);
        return out;
    }
    /// The request ids in arrival order (kUpload for the upload).
    std::vector<int> order() const {
        std::vector<int> out;
        for (auto& r : received())
            out.push_back(r.method == "POST" ? kUpload : r.requestId());
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        received_.clear();
    }

  private:
    void handle(const httplib::Request& req, httplib::Response& res) {
        ReceivedRequest got = ReceivedRequest::of(req);
        int key = req.method == "POST" ? kUpload : got.requestId();
        std::string body = "1|No reply for this request";
        {
            std::lock_guard lock(mutex_);
            received_.push_back(std::move(got));
            auto it = replies_.find(key);
            if (it != replies_.end() && !it->second.empty()) {
                body = it->second.front();
                if (it->second.size() > 1)
                    it->second.pop_front();
            }
        }
        res.status = 200;
        res.set_content(body, "application/octet-stream");
    }

    mutable std::mutex mutex_;
    std::map<int, std::deque<std::string>> replies_;
    std::vector<ReceivedRequest> received_;
    LoopbackHttpServer http_{
        LoopbackHttpServer::Methods::GetAndPost,
        [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); }};
};
