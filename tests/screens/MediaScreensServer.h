#pragma once

// A content server on 127.0.0.1 for the media screen tests. Each request id (and the upload
// path) has a queue of replies; the last one of a queue keeps answering. Every request is
// recorded so a test can check what the screens sent, and in which order.

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct MediaRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string param(const std::string& name) const {
        auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }
    bool hasParam(const std::string& name) const { return params.count(name) != 0; }
    int requestId() const { return hasParam("requestid") ? std::stoi(param("requestid")) : -1; }
    std::string header(const std::string& name) const {
        for (const auto& [key, value] : headers)
            if (key == name)
                return value;
        return {};
    }
};

class MediaScreensServer {
  public:
    static constexpr int kUpload = -2;

    MediaScreensServer() {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            MediaRequest got;
            got.method = req.method;
            got.path = req.path;
            for (const auto& [key, value] : req.params)
                got.params.emplace(key, value);
            for (const auto& [key, value] : req.headers)
                got.headers.emplace_back(key, value);
            got.body = req.body;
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
        };
        // One request per connection, so stopping the server never waits for an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~MediaScreensServer() {
        server_.stop();
        thread_.join();
    }
    MediaScreensServer(const MediaScreensServer&) = delete;
    MediaScreensServer& operator=(const MediaScreensServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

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

    std::vector<MediaRequest> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<MediaRequest> received(int requestId) const {
        std::vector<MediaRequest> out;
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
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<int, std::deque<std::string>> replies_;
    std::vector<MediaRequest> received_;
};
