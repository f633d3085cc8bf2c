#pragma once

// The faults every exchange is put through, shared by the exchange tests and the run through
// the screens: each with what the user is told.

#include "FaultServer.h"
#include "LoopbackSocket.h"

#include "HttpClient.h"

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace faults {

using namespace std::chrono_literals;

inline constexpr std::size_t kBodyLimit = 8u << 20;
inline constexpr std::size_t kGigabyte = std::size_t(1) << 30;

/// A loopback URL on which nothing listens.
inline std::string refusedUrl() {
    return "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/catalogue";
}

/// A 1 GiB body, announced by Content-Length or sent chunked without one, produced as it is sent
/// from one small buffer; it stops as soon as the client hangs up.
inline FaultServer::Fault gigabyte(bool announced) {
    return [announced](FaultServer& s, int fd) {
        std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        head += announced ? "Content-Length: " + std::to_string(kGigabyte) + "\r\n\r\n"
                          : std::string("Transfer-Encoding: chunked\r\n\r\n");
        if (!s.send(fd, head))
            return;
        const std::string piece(64 * 1024, 'x');
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        for (std::size_t sent = 0; sent < kGigabyte && !s.stopping(); sent += piece.size()) {
            if (!announced && !s.send(fd, size))
                return;
            if (!s.send(fd, piece, true))
                return;
            if (!announced && !s.send(fd, "\r\n"))
                return;
        }
    };
}

/// A complete WAVE file of 8000 Hz 16-bit mono: its RIFF and data lengths match the file.
inline std::string waveFile(std::uint32_t dataBytes) {
    auto u32 = [](std::uint32_t v) {
        return std::string{char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff),
                           char(v >> 24 & 0xff)};
    };
    auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; };
    return "RIFF" + u32(36 + dataBytes) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
           u32(16000) + u16(2) + u16(16) + "data" + u32(dataBytes) + std::string(dataBytes, '\x11');
}

struct Case {
    const char* what;
    std::string path; ///< on the fault server; empty for a URL of its own
    std::string url;  ///< when path is empty
    FaultServer::Fault fault;
    std::string expected; ///< the exact message, or a regular expression when it starts with ^
    /// How long the exchange may take: the one-second idle time-out plus a margin.
    std::chrono::seconds within = 4s;
};

inline std::vector<Case> faultCases(FaultServer& server) {
    return {
        {"connection refused", "", refusedUrl(), nullptr,
         "^Couldn't connect to server, status 0\nNo server answers at 127\\.0\\.0\\.1:[0-9]+\\.$"},
        // libcurl's own words for what is wrong with it.
        {"invalid URL", "", "http://exa mple.invalid:99999/catalogue", nullptr,
         "^Couldn't connect to server, status 0\n.+$"},
        {"not found", "/missing", "", FaultServer::status(404, "0|4|not here|"),
         "Couldn't connect to server, status 404\nThe server refused the request (HTTP 404)."},
        // The server's own message in the body is not what the user sees.
        {"500 with an envelope body", "/broken", "",
         FaultServer::status(500, "3|The database is on fire|"),
         "Couldn't connect to server, status 500\nThe server failed on the request (HTTP 500)."},
        {"redirect loop", "/loop", "", FaultServer::redirect(server.url("/loop")),
         "Couldn't connect to server, status 302\n"
         "The server sent the request elsewhere (HTTP 302)."},
        {"body cut off by a reset", "/cut", "",
         [](FaultServer& s, int fd) {
             s.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0|3|12|Half a page|");
             s.pause(50ms);
             FaultServer::reset(fd);
         },
         "^(transfer closed with [0-9]+ bytes remaining to read|Recv failure: .*)\n"
         "The connection to 127\\.0\\.0\\.1:[0-9]+ ended before the server's reply was "
         "complete\\.$"},
        {"silent before answering", "/mute", "", [](FaultServer& s, int) { s.pause(30s); },
         "Couldn't connect to server, status 0\nThe server did not answer for 1 second."},
        {"silent in the middle of the body", "/stall", "",
         [](FaultServer& s, int fd) {
             s.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0|3|");
             s.pause(30s);
         },
         "nothing arrived for 1 s\nThe server did not answer for 1 second."},
        {"1 GiB announced", "/huge", "", gigabyte(true),
         "reply larger than " + std::to_string(kBodyLimit) + " bytes"},
        {"1 GiB streamed without a length", "/endless", "", gigabyte(false),
         "reply larger than " + std::to_string(kBodyLimit) + " bytes"},
    };
}

/// True when message is what the case expects: the exact text, or a match of the regular
/// expression when it starts with '^'.
inline bool messageMatches(const std::string& message, const std::string& expected) {
    if (!expected.empty() && expected.front() == '^')
        return std::regex_match(message, std::regex(expected));
    return message == expected;
}

/// HTTP settings for the faults: a one-second idle time-out and an 8 MiB body limit.
inline HttpSettings faultSettings(HttpSettings settings) {
    settings.idleTimeout = 1s;
    settings.connectTimeout = 5s;
    settings.maxRedirects = 5;
    settings.maxBodyBytes = kBodyLimit;
    return settings;
}

} // namespace faults
