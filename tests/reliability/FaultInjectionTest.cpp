// The exchange facade against a network and a server that go wrong in every way we could
// think of. Whatever happens, an exchange returns a reply of its class whose error message is
// ready to show, within the time-outs, and nothing is ever passed on as a success.

#include "FaultServer.h"
#include "ScratchState.h"

#include "CommunicationManager.h"

#include "HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>

using namespace std::chrono_literals;

namespace {

constexpr std::size_t kBodyLimit = 8u << 20;
constexpr std::size_t kGigabyte = std::size_t(1) << 30;

/// A port the system just handed out and took back: nothing listens there.
std::string refusedUrl() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/catalogue";
}

/// An announced (or, with length 0, chunked) 1 GiB body, produced as it is sent from one small
/// buffer; it stops as soon as the client hangs up.
FaultServer::Fault gigabyte(bool announced) {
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
std::string waveFile(std::uint32_t dataBytes) {
    auto u32 = [](std::uint32_t v) {
        return std::string{char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff),
                           char(v >> 24 & 0xff)};
    };
    auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; };
    return "RIFF" + u32(36 + dataBytes) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) +
           u32(8000) + u32(16000) + u16(2) + u16(16) + "data" + u32(dataBytes) +
           std::string(dataBytes, '\x11');
}

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = HttpClient::shared().settings();
        HttpSettings settings = saved_;
        settings.idleTimeout = 1s;
        settings.connectTimeout = 5s;
        settings.maxRedirects = 5;
        settings.maxBodyBytes = kBodyLimit;
        HttpClient::shared().setSettings(settings);
    }
    void TearDown() override { HttpClient::shared().setSettings(saved_); }

    HttpSettings saved_;
    FaultServer server_;
};

struct Case {
    const char* what;
    std::string path;       ///< on the fault server; empty for a URL of its own
    std::string url;        ///< when path is empty
    FaultServer::Fault fault;
    std::string expected;   ///< the exact message, or a regular expression when it starts with ^
    /// How long the exchange may take. libcurl measures the transfer speed over its last five
    /// seconds, so a stall after some bytes arrived is noticed up to five seconds late.
    std::chrono::seconds within = 4s;
};

std::vector<Case> faultCases(FaultServer& server) {
    return {
        {"connection refused", "", refusedUrl(), nullptr, "Couldn't connect to server, status 0"},
        {"invalid URL", "", "http://exa mple.invalid:99999/catalogue", nullptr,
         "Couldn't connect to server, status 0"},
        {"not found", "/missing", "", FaultServer::status(404, "0|4|not here|"),
         "Couldn't connect to server, status 404"},
        // The server's own message in the body is not what the user sees.
        {"500 with an envelope body", "/broken", "",
         FaultServer::status(500, "3|The database is on fire|"),
         "Couldn't connect to server, status 500"},
        {"redirect loop", "/loop", "", FaultServer::redirect(server.url("/loop")),
         "Couldn't connect to server, status 302"},
        {"body cut off by a reset", "/cut", "",
         [](FaultServer& s, int fd) {
             s.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0|3|12|Half a page|");
             s.pause(50ms);
             FaultServer::reset(fd);
         },
         "^(transfer closed with [0-9]+ bytes remaining to read|Recv failure: .*)$"},
        {"silent before answering", "/mute", "",
         [](FaultServer& s, int) { s.pause(30s); }, "Couldn't connect to server, status 0"},
        {"silent in the middle of the body", "/stall", "",
         [](FaultServer& s, int fd) {
             s.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0|3|");
             s.pause(30s);
         },
         "^Operation too slow.*", 12s},
        {"1 GiB announced", "/huge", "", gigabyte(true),
         "reply larger than " + std::to_string(kBodyLimit) + " bytes"},
        {"1 GiB streamed without a length", "/endless", "", gigabyte(false),
         "reply larger than " + std::to_string(kBodyLimit) + " bytes"},
    };
}

void expectMessage(const Response& reply, const std::string& expected) {
    ASSERT_TRUE(reply.hasError());
    ASSERT_TRUE(reply.errorMessage().has_value());
    const std::string& message = *reply.errorMessage();
    if (!expected.empty() && expected.front() == '^')
        EXPECT_TRUE(std::regex_match(message, std::regex(expected))) << message;
    else
        EXPECT_EQ(message, expected);
    // Ready for the alert: one printable ASCII line.
    for (unsigned char c : message)
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << message;
}

} // namespace

TEST_F(FaultInjection, EveryFaultBecomesAnErrorReplyOfTheRequestedKind) {
    for (Case& c : faultCases(server_)) {
        SCOPED_TRACE(c.what);
        const std::string url = c.path.empty() ? c.url : server_.url(c.path);
        if (c.fault)
            server_.on(c.path, c.fault);
        ScratchState state({{"104", url}, {"uploadserver", url}});
        const std::size_t sentBefore = server_.bytesSent();

        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<SubMenuItemResponse> page = CommunicationManager::subMenuRequest(12, 0);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_NE(page, nullptr);
        expectMessage(*page, c.expected);
        EXPECT_TRUE(page->menuItems() == nullptr || page->menuItems()->empty());
        // Within the idle time-out of the test; nothing waits for the 60 s default.
        EXPECT_LT(took, c.within);
        // A refused body is refused while it streams, not after the gigabyte.
        EXPECT_LT(server_.bytesSent() - sentBefore, 4 * kBodyLimit);
    }
}

TEST_F(FaultInjection, TheUploadMeetsTheSameFaultsAndSendsTheWholeRecordingEachTime) {
    for (Case& c : faultCases(server_)) {
        SCOPED_TRACE(c.what);
        const std::string url = c.path.empty() ? c.url : server_.url(c.path);
        if (c.fault)
            server_.on(c.path, c.fault);
        ScratchState state({{"uploadserver", url}});
        Properties::sharedInstance().setSubscriberId("77");
        const std::string wave = waveFile(4000);
        std::ofstream(state.temporary() / "recordedFile.wav", std::ios::binary) << wave;

        std::unique_ptr<ToneUploadResponse> reply =
            CommunicationManager::sendUploadRequestWithThemeId("1001", "recordedFile.wav");
        ASSERT_NE(reply, nullptr);
        expectMessage(*reply, c.expected);
        if (!c.path.empty()) {
            EXPECT_TRUE(server_.lastBody() == wave)
                << server_.lastBody().size() << " bytes arrived of " << wave.size();
        }
    }
}

TEST_F(FaultInjection, ALocalFailureWithANonAsciiDescriptionStillGivesAnErrorReply) {
    ScratchState state({{"uploadserver", server_.url("/upload")}});
    std::unique_ptr<ToneUploadResponse> reply =
        CommunicationManager::sendUploadRequestWithThemeId("1001", "r\xc3\xa9" "cording.wav");
    ASSERT_NE(reply, nullptr);
    ASSERT_TRUE(reply->hasError());
    ASSERT_TRUE(reply->errorMessage());
    EXPECT_EQ(reply->errorMessage()->rfind("Couldn't read the recording ", 0), 0u)
        << *reply->errorMessage();
    EXPECT_EQ(server_.requests("/upload"), 0u);
}
