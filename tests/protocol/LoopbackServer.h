#pragma once

// A small HTTP server on 127.0.0.1 for the request tests: it records every request it receives
// and answers with whatever the test set for the path (404 for an unknown path).

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ReceivedRequest {
    std::string method;
    std::string path;
    /// The raw query text after '?', as it arrived.
    std::string rawQuery;
    /// The decoded query parameters.
    std::multimap<std::string, std::string> params;
    /// Header names and values in arrival order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string header(const std::string& name) const {
        for (const auto& [key, value] : headers)
            if (key == name)
                return value;
        return {};
    }
    std::size_t headerCount(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& header : headers)
            n += header.first == name;
        return n;
    }
};

struct CannedReply {
    int status = 200;
    std::string body;
};

class LoopbackServer {
  public:
    LoopbackServer() {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            ReceivedRequest got;
            got.method = req.method;
            got.path = req.path;
            auto q = req.target.find('?');
            if (q != std::string::npos)
                got.rawQuery = req.target.substr(q + 1);
            for (const auto& [key, value] : req.params)
                got.params.emplace(key, value);
            for (const auto& [key, value] : req.headers)
                got.headers.emplace_back(key, value);
            got.body = req.body;
            CannedReply reply{404, ""};
            {
                std::lock_guard lock(mutex_);
                received_.push_back(std::move(got));
                auto it = replies_.find(req.path);
                if (it != replies_.end())
                    reply = it->second;
            }
            res.status = reply.status;
            res.set_content(reply.body, "application/octet-stream");
        };
        // One request per connection, so stopping never waits out a kept-alive client.
        server_.set_keep_alive_max_count(1);
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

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
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, CannedReply> replies_;
    std::vector<ReceivedRequest> received_;
};

/// A loopback URL on which nothing listens: a port the system just gave out and took back.
inline std::string unusedLoopbackUrl() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}
