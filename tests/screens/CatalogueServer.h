#pragma once

// A content server on 127.0.0.1 for the catalogue screen tests. Each request id answers with a
// function of the request (so a category can page by its start index), and every request is
// recorded so a test can check what the screens sent.

#include "LoopbackHttpServer.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CatalogueServer {
  public:
    using Handler = std::function<std::string(const ReceivedRequest&)>;

    std::string baseUrl() const { return http_.url("/q"); }

    void on(int requestId, Handler handler) {
        std::lock_guard lock(mutex_);
        handlers_[requestId] = std::move(handler);
    }
    void on(int requestId, std::string body) {
        on(requestId, [body = std::move(body)](const ReceivedRequest&) { return body; });
    }

    std::vector<ReceivedRequest> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<ReceivedRequest> received(int requestId) const {
        std::vector<ReceivedRequest> out;
        for (auto& r : received())
            if (r.requestId() == requestId)
                out.push_back(r);
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        received_.clear();
    }

  private:
    void handle(const httplib::Request& req, httplib::Response& res) {
        ReceivedRequest got = ReceivedRequest::of(req);
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            received_.push_back(got);
            auto it = handlers_.find(got.requestId());
            if (it != handlers_.end())
                handler = it->second;
        }
        res.status = 200;
        res.set_content(handler ? handler(got) : std::string("1|No reply for this request"),
                        "application/octet-stream");
    }

    mutable std::mutex mutex_;
    std::map<int, Handler> handlers_;
    std::vector<ReceivedRequest> received_;
    LoopbackHttpServer http_{
        LoopbackHttpServer::Methods::Get,
        [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); }};
};
