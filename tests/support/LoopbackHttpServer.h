#pragma once

// The core the tests' content servers share: a cpp-httplib server on a free 127.0.0.1 port,
// serving on its own thread from construction to destruction, and the record of one request as
// it arrived. Each test server keeps its own replies and decides what to answer.

#include <httplib.h>

#include <chrono>
#include <map>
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

    static ReceivedRequest of(const httplib::Request& req) {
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
        return got;
    }

    /// The first value of a query parameter, or "" when it is absent.
    std::string param(const std::string& name) const {
        auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }
    bool hasParam(const std::string& name) const { return params.count(name) != 0; }
    /// The "requestid" parameter, or -1 when the request has none.
    int requestId() const { return hasParam("requestid") ? std::stoi(param("requestid")) : -1; }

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

class LoopbackHttpServer {
  public:
    enum class Methods { Get, GetAndPost };

    /// Serves every path with the handler, which runs on the server's thread. Declare the
    /// server after whatever the handler uses, so that it stops before those go.
    LoopbackHttpServer(Methods methods, httplib::Server::Handler handler) {
        // One request per connection, so stopping never waits out an idle kept-alive client.
        server_.set_keep_alive_max_count(1);
        if (methods == Methods::GetAndPost)
            server_.Post(".*", handler);
        server_.Get(".*", std::move(handler));
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackHttpServer() {
        server_.stop();
        thread_.join();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};
