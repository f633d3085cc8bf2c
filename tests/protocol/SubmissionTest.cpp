#include "Request.h"

#include "Response.h"

#include "HttpClient.h"
#include "Log.h"

#include "IsolatedState.h"
#include "LoopbackServer.h"
#include "LoopbackSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

/// Answers one connection with the given head and a body shorter than its Content-Length,
/// then hangs up: a reply whose status arrived but whose transfer failed.
class CutShortServer {
  public:
    explicit CutShortServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = listenOnLoopback(1, port_);
        thread_ = std::thread([this] {
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0)
                return;
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, std::size_t(n));
            }
            ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::close(client);
        });
    }
    ~CutShortServer() {
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/q"; }

  private:
    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

class SubmissionTest : public ::testing::Test {
  protected:
    IsolatedState state_{{{"104", "http://content.example/q"}}};
};

// The status rule against a real server on loopback.
TEST_F(SubmissionTest, StatusRuleAndPassthrough) {
    LoopbackServer server;
    std::string binary("0|payload|\x00\xff\x7c\x80|", 15);
    server.reply("/ok", 200, binary);
    server.reply("/empty", 200, "");
    server.reply("/missing", 404, "0|not shown|");
    server.reply("/broken", 500, "3|The server's own message|");
    server.reply("/created", 201, "0|");
    server.reply("/nocontent", 204, "");

    // The Part's first line, the cause on a second one; and what the failure means for trying
    // again.
    const std::string unused = unusedLoopbackUrl();
    const std::string unusedPeer = unused.substr(7, unused.find('/', 7) - 7);
    struct Row {
        std::string url;
        std::string expected; ///< a prefix when it ends in "..."
        ExchangeFailure failure;
    };
    const Row rows[] = {
        {server.url("/ok"), binary, ExchangeFailure::None},
        {server.url("/empty"), "", ExchangeFailure::None},
        {server.url("/missing"),
         "1|Couldn't connect to server, status 404\nThe server refused the request (HTTP 404).",
         ExchangeFailure::Refused},
        {server.url("/broken"),
         "1|Couldn't connect to server, status 500\nThe server failed on the request (HTTP 500).",
         ExchangeFailure::ServerError},
        {server.url("/created"),
         "1|Couldn't connect to server, status 201\nThe server's answer was not a reply (HTTP "
         "201).",
         ExchangeFailure::Refused},
        {server.url("/nocontent"),
         "1|Couldn't connect to server, status 204\nThe server's answer was not a reply (HTTP "
         "204).",
         ExchangeFailure::Refused},
        {unused, "1|Couldn't connect to server, status 0\nNo server answers at " + unusedPeer + ".",
         ExchangeFailure::NoAnswer},
        // libcurl's own words for a bad URL.
        {"not a url at all", "1|Couldn't connect to server, status 0\n...",
         ExchangeFailure::Failed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        const Request::Submission got =
            Request().submit(Request::getRequest(row.url), HttpClient::shared());
        if (row.expected.size() > 3 && row.expected.ends_with("...")) {
            const std::string prefix = row.expected.substr(0, row.expected.size() - 3);
            EXPECT_EQ(got.bytes.substr(0, prefix.size()), prefix);
            EXPECT_GT(got.bytes.size(), prefix.size());
        } else {
            EXPECT_EQ(got.bytes, row.expected);
        }
        EXPECT_EQ(got.failure, row.failure);
        EXPECT_EQ(Request().submitRequest(row.url), got.bytes);
    }

    // The made-up replies read as error replies with the text after the first separator.
    Response missing(Request().submitRequest(server.url("/missing")));
    missing.parse();
    EXPECT_TRUE(missing.hasError());
    EXPECT_EQ(missing.errorCode(), 1);
    EXPECT_EQ(missing.errorMessage(),
              "Couldn't connect to server, status 404\nThe server refused the request (HTTP 404).");

    // A GET carries no body and goes to exactly the given URL.
    Request().submitRequest(server.url("/ok?requestid=4&a=%26"));
    ReceivedRequest got = server.last();
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.rawQuery, "requestid=4&a=%26");
    EXPECT_TRUE(got.body.empty());
}

// A 200 whose body is cut off is the transfer's own error in the envelope; any other status
// still gives the connection text, whatever went wrong after it.
TEST_F(SubmissionTest, FailedTransferAfterItsStatus) {
    {
        CutShortServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0|cut");
        const std::string reply = Request().submitRequest(server.url());
        ASSERT_EQ(reply.rfind("1|", 0), 0u) << reply;
        EXPECT_EQ(reply.find("Couldn't connect"), std::string::npos) << reply;
        Response response(reply);
        response.parse();
        EXPECT_TRUE(response.hasError());
        EXPECT_EQ(response.errorCode(), 1);
        // The whole description is the message: nothing in it ends the field early.
        EXPECT_EQ(response.errorMessage(), reply.substr(2));
        EXPECT_FALSE(response.errorMessage()->empty());
    }
    {
        CutShortServer server("HTTP/1.1 500 Oops\r\nContent-Length: 100\r\n\r\n3|own");
        const std::string peer = server.url().substr(7, server.url().find('/', 7) - 7);
        EXPECT_EQ(Request().submitRequest(server.url()),
                  "1|Couldn't connect to server, status 500\nThe connection to " + peer +
                      " ended before the server's reply was complete.");
    }
}

TEST_F(SubmissionTest, LogLinesNeverShowTheSubscriberId) {
    LoopbackServer server;
    server.reply("/q", 404, "");
    Properties& p = Properties::sharedInstance();
    p.setSubscriberId("SECRET-4711");
    p.updatePropertiesFrom({{"104", server.url("/q")}});

    std::mutex mutex;
    std::vector<std::string> lines;
    Log::setEnabled(true); // the trace too, which shows whole URLs
    Log::setSink([&](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    Request request;
    request.submitRequest(request.subMenuRequest("12", 0));
    Log::setSink({});
    Log::setEnabled(false);

    ASSERT_EQ(server.last().params.find("subscriberid")->second, "SECRET-4711");
    bool sawRedacted = false;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("SECRET-4711"), std::string::npos) << line;
        sawRedacted |= line.find("subscriberid=<redacted>") != std::string::npos;
    }
    EXPECT_TRUE(sawRedacted);
}

} // namespace
