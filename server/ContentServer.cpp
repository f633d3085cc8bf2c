#include "ContentServer.h"

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SipHash-2-4: a keyed hash, so a tag in the log says nothing about the id behind it.
std::uint64_t sipHash(const std::uint64_t key[2], const std::string& data) {
    auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    std::uint64_t v0 = 0x736f6d6570736575ULL ^ key[0], v1 = 0x646f72616e646f6dULL ^ key[1];
    std::uint64_t v2 = 0x6c7967656e657261ULL ^ key[0], v3 = 0x7465646279746573ULL ^ key[1];
    auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    };
    const std::size_t n = data.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t m = 0;
        for (int b = 0; b < 8; ++b)
            m |= static_cast<std::uint64_t>(
                     static_cast<unsigned char>(data[i + static_cast<std::size_t>(b)]))
                 << (8 * b);
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
    std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
    for (int b = 0; i + static_cast<std::size_t>(b) < n; ++b)
        last |= static_cast<std::uint64_t>(
                    static_cast<unsigned char>(data[i + static_cast<std::size_t>(b)]))
                << (8 * b);
    v3 ^= last;
    round();
    round();
    v0 ^= last;
    v2 ^= 0xff;
    round();
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

const char* const kReplyType = "application/octet-stream";

// The library only says that binding failed; this says why, as the person starting it needs.
std::string probeBind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0)
        return "the address " + host + " cannot be used: " + ::gai_strerror(rc);
    std::string reason;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        const int sock = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (sock < 0)
            continue;
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(sock, ai->ai_addr, ai->ai_addrlen) != 0) {
            const int err = errno;
            reason = err == EADDRINUSE
                         ? "the port " + service + " on " + host +
                               " is already taken by another program; stop it or choose another "
                               "port with --port"
                         : "cannot listen on " + host + ":" + service + ": " + std::strerror(err);
        } else {
            reason.clear();
            ::close(sock);
            break;
        }
        ::close(sock);
    }
    ::freeaddrinfo(list);
    return reason;
}

} // namespace

ContentServer::ContentServer(ContentService& service)
    : service_(service), http_(std::make_unique<httplib::Server>()) {
    std::random_device device;
    tagKey_[0] = (static_cast<std::uint64_t>(device()) << 32) | device();
    tagKey_[1] = (static_cast<std::uint64_t>(device()) << 32) | device();

    // Only SO_REUSEADDR: the library's default of SO_REUSEPORT would let a second server
    // share a port that is already taken.
    http_->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Every kept-alive connection holds a worker while it is open; leave room for many clients.
    http_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    http_->set_keep_alive_max_count(10000);
    // An idle kept-alive connection holds up a stop until this runs out, so keep it short;
    // clients simply connect again.
    http_->set_keep_alive_timeout(3);
    http_->set_read_timeout(60);
    http_->set_tcp_nodelay(true);

    // The library reads a request's whole body into memory before a handler runs. Requests
    // to the catalogue carry none, so one that does is refused before a byte of it is read;
    // the payload limit bounds every other body (the upload route reads its own, keeping at
    // most the upload limit, but a body far beyond that is refused outright).
    http_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        const bool hasBody = req.has_header("Transfer-Encoding") ||
                             (req.has_header("Content-Length") &&
                              req.get_header_value("Content-Length") != "0");
        if (req.method != "POST" && hasBody) {
            res.status = 413;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http_->set_payload_max_length(
        std::max<std::size_t>(std::size_t(16) << 20, 4 * service_.options().maxUploadBytes));

    auto catalogue = [this](const httplib::Request& req, httplib::Response& res) {
        const auto start = std::chrono::steady_clock::now();
        ContentService::Reply reply = service_.handle(req.params);
        res.set_content(std::move(reply.body), kReplyType);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        logAccess(req.remote_addr, req.method, req.path, reply.requestId, 200, reply.errorCode,
                  res.body.size(), ms, reply.subscriber);
    };
    http_->Get("/catalogue", catalogue);
    http_->Get("/", catalogue);

    http_->Post("/upload", [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
        const auto start = std::chrono::steady_clock::now();
        ContentService::Upload upload;
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            upload.headers.emplace(lower, value);
        }
        const std::size_t limit = service_.options().maxUploadBytes;
        // Read the whole body so the connection stays usable, but keep no more than the limit.
        if (req.is_multipart_form_data()) {
            // Not how recordings come; read it away and let the service say so.
            reader([](const httplib::MultipartFormData&) { return true; },
                   [&](const char*, std::size_t length) {
                       upload.bodySize += length;
                       return true;
                   });
        } else {
            reader([&](const char* data, std::size_t length) {
                upload.bodySize += length;
                if (upload.body.size() < limit)
                    upload.body.append(data, std::min(length, limit - upload.body.size()));
                return true;
            });
        }
        ContentService::Reply reply = service_.upload(upload);
        res.set_content(std::move(reply.body), kReplyType);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        logAccess(req.remote_addr, req.method, req.path, -1, 200, reply.errorCode, res.body.size(),
                  ms, reply.subscriber);
    });

    http_->set_exception_handler(
        [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
            res.status = 200;
            res.set_content(
                ContentService::errorBody(
                    1, "The server could not complete the request. Please try again later."),
                kReplyType);
            logAccess(req.remote_addr, req.method, req.path, -1, 200, 1, res.body.size(), 0, {});
        });
    http_->set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        logAccess(req.remote_addr, req.method, req.path, -1, res.status, 0, res.body.size(), 0, {});
    });
}

ContentServer::~ContentServer() {
    stop();
}

bool ContentServer::bind(const std::string& host, int port, std::string& error) {
    if (port < 0 || port > 65535) {
        error = "the port " + std::to_string(port) + " is not between 0 and 65535";
        return false;
    }
    if (port != 0) {
        error = probeBind(host, port);
        if (!error.empty())
            return false;
    }
    if (port == 0) {
        port_ = http_->bind_to_any_port(host);
        bound_ = port_ > 0;
    } else {
        bound_ = http_->bind_to_port(host, port);
        port_ = port;
    }
    if (!bound_) {
        error = "cannot listen on " + host + ":" + std::to_string(port) +
                (port ? " (is the port taken by another program? choose another with --port)" : "");
        port_ = 0;
    }
    return bound_;
}

void ContentServer::run() {
    if (bound_ && !stopRequested_)
        http_->listen_after_bind();
}

bool ContentServer::stop() {
    stopRequested_ = true;
    if (!http_ || !http_->is_running())
        return false;
    http_->stop();
    return true;
}

std::string ContentServer::subscriberTag(const std::string& subscriber) const {
    if (subscriber.empty())
        return "-";
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx",
                  static_cast<unsigned long long>(sipHash(tagKey_, subscriber)));
    return std::string(buf, 12);
}

void ContentServer::logAccess(const std::string& remote, const std::string& method,
                              const std::string& path, int requestId, int status, int errorCode,
                              std::size_t bytes, double millis,
                              const std::string& subscriber) const {
    if (!accessLog_)
        return;
    // The path only, never the query: it carries the subscriber id and what people typed.
    std::string safePath;
    for (char c : path.substr(0, 64))
        safePath.push_back(
            static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e ? '?' : c);
    char requestText[16] = "-";
    if (requestId >= 0)
        std::snprintf(requestText, sizeof requestText, "%d", requestId);
    std::fprintf(stderr, "%s %s %s request=%s status=%d error=%d bytes=%zu time=%.2fms sub=%s\n",
                 remote.c_str(), method.c_str(), safePath.c_str(), requestText, status, errorCode,
                 bytes, millis, subscriberTag(subscriber).c_str());
}
