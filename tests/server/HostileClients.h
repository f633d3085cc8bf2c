#pragma once

// Raw loopback clients for putting the server executable under hostile load from the test's
// own process: connections that trickle, flood, lie about their length or just sit there.

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hostile {

using Clock = std::chrono::steady_clock;

inline double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// Enough descriptors for a thousand and more connections.
inline void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

/// A blocking connection to 127.0.0.1:port, from the loopback address `from` (127.0.0.x);
/// -1 when it cannot be made.
inline int connectTo(int port, const char* from = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
}

/// Sends every byte; false when the peer is gone.
inline bool sendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

struct Reply {
    int status = 0;
    std::string body;
};

/// Reads one HTTP reply (its Content-Length gives its end) within the time; nothing when the
/// connection ended first or the time ran out.
inline std::optional<Reply> readReply(int fd, std::chrono::milliseconds within, std::string* rest = nullptr) {
    const auto deadline = Clock::now() + within;
    std::string in;
    char chunk[65536];
    for (;;) {
        const auto headEnd = in.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            std::size_t length = 0;
            const auto at = in.find("Content-Length: ");
            if (at != std::string::npos && at < headEnd)
                length = std::strtoull(in.c_str() + at + 16, nullptr, 10);
            if (in.size() >= headEnd + 4 + length) {
                Reply r;
                r.status = std::atoi(in.c_str() + 9);
                r.body = in.substr(headEnd + 4, length);
                if (rest)
                    *rest = in.substr(headEnd + 4 + length);
                return r;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return std::nullopt;
        in.append(chunk, static_cast<std::size_t>(n));
    }
}

/// Whether the server ends the connection within the time (an answer before that is read
/// away); false while it stays open.
inline bool closedWithin(int fd, std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    char chunk[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
}

inline std::string get(const std::string& target, const std::string& extraHeaders = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

/// One request on a connection of its own; nothing when no answer came within the time.
inline std::optional<Reply> askOnce(int port, const std::string& request,
                                    std::chrono::milliseconds within) {
    const int fd = connectTo(port);
    if (fd < 0)
        return std::nullopt;
    std::optional<Reply> r;
    if (sendAll(fd, request))
        r = readReply(fd, within);
    ::close(fd);
    return r;
}

/// Sends one request on each connection, then reads every answer: the server has all of them
/// in hand at once.
inline std::vector<std::optional<Reply>> together(const std::vector<int>& fds,
                                                  const std::vector<std::string>& requests) {
    for (std::size_t i = 0; i < fds.size(); ++i)
        sendAll(fds[i], requests[i % requests.size()]);
    std::vector<std::optional<Reply>> replies;
    for (int fd : fds)
        replies.push_back(readReply(fd, std::chrono::seconds(20)));
    return replies;
}

/// The fields of a reply stream (or of any '|'-joined text), the first `n` of them.
inline std::vector<std::string> splitFields(const std::string& body,
                                            std::size_t n = std::string::npos) {
    std::vector<std::string> f;
    for (std::size_t at = 0; f.size() < n && at <= body.size();) {
        const auto bar = std::min(body.find('|', at), body.size());
        f.push_back(body.substr(at, bar - at));
        at = bar + 1;
    }
    return f;
}

/// The field after the error code of a reply stream.
inline std::string secondField(const std::string& body) {
    const auto a = body.find('|');
    if (a == std::string::npos)
        return {};
    return body.substr(a + 1, body.find('|', a + 1) - a - 1);
}

/// The texts the server acknowledged, collected from several writer threads at once.
class Acknowledged {
  public:
    void add(std::string text) {
        std::lock_guard lock(m_);
        texts_.push_back(std::move(text));
    }
    std::size_t count() const {
        std::lock_guard lock(m_);
        return texts_.size();
    }
    /// Whether `more` texts come in within the time, looked at every 10 ms.
    bool waitForMore(std::size_t more, std::chrono::milliseconds within) {
        const std::size_t target = count() + more;
        for (int i = 0; i < within / std::chrono::milliseconds(10) && count() < target; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return count() >= target;
    }
    /// Every text so far (read once the writers are done).
    std::vector<std::string> texts() const {
        std::lock_guard lock(m_);
        return texts_;
    }

  private:
    mutable std::mutex m_;
    std::vector<std::string> texts_;
};

/// One fresh connection, one request, its whole answer: the time it took in milliseconds, or
/// nothing when there was no answer within 10 s.
inline std::optional<double> freshClientMillis(int port, const std::string& target) {
    const auto start = Clock::now();
    const int fd = connectTo(port);
    if (fd < 0)
        return std::nullopt;
    std::optional<double> out;
    if (sendAll(fd, get(target, "Connection: close\r\n")))
        if (auto r = readReply(fd, std::chrono::seconds(10)); r && r->status == 200)
            out = millisSince(start);
    ::close(fd);
    return out;
}

/// A process's resident memory and its peak so far, in KiB, from /proc.
inline long procStatusKib(pid_t pid, const char* field) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            value = std::atol(line + n + 1);
    std::fclose(f);
    return value;
}

} // namespace hostile
