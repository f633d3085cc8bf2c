#pragma once

// A content server on 127.0.0.1 for the catalogue screen tests. Each request id answers with a
// function of the request (so a category can page by its start index), and every request is
// recorded so a test can check what the screens sent.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CatalogueRequest {
    std::map<std::string, std::string> params;

    std::string param(const std::string& name) const {
        auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }
    bool hasParam(const std::string& name) const { return params.count(name) != 0; }
    int requestId() const { return hasParam("requestid") ? std::stoi(param("requestid")) : -1; }
};

class CatalogueServer {
  public:
    using Handler = std::function<std::string(const CatalogueRequest&)>;

    CatalogueServer() {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            CatalogueRequest got;
            for (const auto& [key, value] : req.params)
                got.params.emplace(key, value);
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
        });
        // One request per connection, so stopping never waits for an idle kept-alive one.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CatalogueServer() {
        server_.stop();
        thread_.join();
    }
    CatalogueServer(const CatalogueServer&) = delete;
    CatalogueServer& operator=(const CatalogueServer&) = delete;

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/q"; }

    void on(int requestId, Handler handler) {
        std::lock_guard lock(mutex_);
        handlers_[requestId] = std::move(handler);
    }
    void on(int requestId, std::string body) {
        on(requestId, [body = std::move(body)](const CatalogueRequest&) { return body; });
    }

    std::vector<CatalogueRequest> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<CatalogueRequest> received(int requestId) const {
        std::vector<CatalogueRequest> out;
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
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<int, Handler> handlers_;
    std::vector<CatalogueRequest> received_;
};
