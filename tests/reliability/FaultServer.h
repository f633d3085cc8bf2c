#pragma once

// A deliberately bad HTTP server on 127.0.0.1 for the fault-injection tests. It reads each
// request's head (and body, by its Content-Length) on plain sockets, then hands the
// connection to the fault registered for the request path, which may answer properly, answer
// badly, stall, stream without end or reset the connection. Each connection is served on a
// thread of its own (a stalled one must not hold up the next) and closed after its answer.

#include "LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class FaultServer {
  public:
    /// What a fault may do with the connection; it must return when stopping() is set.
    using Fault = std::function<void(FaultServer& server, int fd)>;

    FaultServer() {
        listener_ = listenOnLoopback(16, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~FaultServer() {
        stopping_ = true;
        thread_.join();
        for (std::thread& connection : connections_)
            connection.join();
        ::close(listener_);
    }
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void on(const std::string& path, Fault fault) {
        std::lock_guard lock(mutex_);
        faults_[path] = std::move(fault);
    }
    bool stopping() const { return stopping_; }
    /// Body bytes the faults wrote so far (all connections).
    std::size_t bytesSent() const { return bytesSent_; }
    /// Requests whose head arrived, by path.
    std::size_t requests(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(path);
        return it == counts_.end() ? 0 : it->second;
    }
    /// Head (request line and headers) of the last request.
    std::string lastHead() const {
        std::lock_guard lock(mutex_);
        return lastHead_;
    }
    /// Body of the last request that had one.
    std::string lastBody() const {
        std::lock_guard lock(mutex_);
        return lastBody_;
    }

    /// Writes everything or fails (peer gone); never raises SIGPIPE.
    bool send(int fd, std::string_view bytes, bool countAsBody = false) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            if (countAsBody)
                bytesSent_ += static_cast<std::size_t>(n);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    /// Waits up to the time given, returning early when the server stops.
    void pause(std::chrono::milliseconds time) {
        auto end = std::chrono::steady_clock::now() + time;
        while (!stopping_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    /// Closes with a TCP reset instead of an orderly end.
    static void reset(int fd) {
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }

    // The ordinary answers the faults are made of.
    static Fault status(int code, std::string body) {
        return [code, body](FaultServer& s, int fd) {
            s.send(fd, "HTTP/1.1 " + std::to_string(code) + " Whatever\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
            s.send(fd, body, true);
        };
    }
    static Fault redirect(std::string location) {
        return [location](FaultServer& s, int fd) {
            s.send(fd, "HTTP/1.1 302 Found\r\nLocation: " + location +
                           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        };
    }

  private:
    void serve() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            connections_.emplace_back([this, fd] {
                handle(fd);
                ::close(fd);
            });
        }
    }

    void handle(int fd) {
        std::string raw;
        std::size_t headEnd = std::string::npos;
        std::size_t expected = std::string::npos;
        char buffer[65536];
        while (!stopping_ && (expected == std::string::npos || raw.size() < expected)) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            raw.append(buffer, static_cast<std::size_t>(n));
            if (headEnd == std::string::npos &&
                (headEnd = raw.find("\r\n\r\n")) != std::string::npos) {
                std::size_t length = 0;
                for (const char* name : {"Content-Length: ", "content-length: "}) {
                    std::size_t at = raw.find(name);
                    if (at != std::string::npos && at < headEnd)
                        length = std::stoul(raw.substr(at + std::strlen(name)));
                }
                expected = headEnd + 4 + length;
            }
        }
        if (stopping_)
            return;
        const std::size_t pathStart = raw.find(' ') + 1;
        std::string path = raw.substr(pathStart, raw.find_first_of("? ", pathStart) - pathStart);
        Fault fault = status(404, "");
        {
            std::lock_guard lock(mutex_);
            ++counts_[path];
            lastHead_ = raw.substr(0, headEnd);
            if (raw.size() > headEnd + 4)
                lastBody_ = raw.substr(headEnd + 4);
            auto it = faults_.find(path);
            if (it != faults_.end())
                fault = it->second;
        }
        fault(*this, fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> bytesSent_{0};
    mutable std::mutex mutex_;
    std::map<std::string, Fault> faults_;
    std::map<std::string, std::size_t> counts_;
    std::string lastHead_;
    std::string lastBody_;
    std::thread thread_;
    std::vector<std::thread> connections_;
};
