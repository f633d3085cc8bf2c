// The server executable at the edges of HTTP/1.1: framing it must refuse rather than guess,
// target forms and Host, over-long methods, and what its log keeps of the requests it refuses.
#include "HostileClients.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace hostile;
using testing_process::ServerProcess;
using namespace std::chrono_literals;

// Starts with a slash, so the tests can use it alone or append it to an authority to make an
// absolute-form target.
const std::string kFirstContact =
    "/catalogue?requestid=0&appid=quilloras&versionid=1&deviceid=edges&mdn=&platform=";

class HttpEdges : public ::testing::Test {
  protected:
    // Port 0 lets the system pick a free port, which waitForPort() then reports. The ASSERT here
    // ends only this function, so a failed start is recorded but the calling test runs on.
    void start(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--port", "0"});
        server_ = std::make_unique<ServerProcess>(std::move(args));
        port_ = server_->waitForPort();
        ASSERT_GT(port_, 0) << server_->log();
    }
    // Returns an empty string when no answer comes, so callers check for 26 characters before
    // building on the id.
    std::string newSubscriber() {
        const auto r = askOnce(port_, get(kFirstContact), 10s);
        return r ? secondField(r->body) : std::string();
    }
    /// Sends the bytes on a new connection and reads one answer.
    std::optional<Reply> exchange(const std::string& bytes, std::string* rest = nullptr,
                                  int* fdOut = nullptr) {
        // Every call opens its own connection, so a refusal that closes one cannot disturb the
        // next case.
        const int fd = connectTo(port_);
        if (fd < 0)
            return std::nullopt;
        sendAll(fd, bytes);
        auto r = readReply(fd, 10s, rest);
        // A caller that passes fdOut owns the descriptor from here and must close it. When
        // connecting fails, fdOut is left as it was.
        if (fdOut)
            *fdOut = fd;
        else
            ::close(fd);
        return r;
    }

    std::unique_ptr<ServerProcess> server_;
    int port_ = 0;
};

} // namespace

TEST_F(HttpEdges, RefusedRequestsAreLoggedWithoutTheirQuery) {
    // Half a second keeps the first case short: its head lacks the closing blank line, so the
    // server waits until this limit runs out.
    start({"--header-timeout", "0.5"});
    const std::string subscriber = newSubscriber();
    ASSERT_EQ(subscriber.size(), 26u);
    // The id sits in the query of the requests below, so any refusal that logged its whole target
    // would give it away.
    const std::string page =
        "/catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=" + subscriber;
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"header time-out", "GET " + page + " HTTP/1.1\r\nHost: x\r\n", 408},
        {"body on a page", get(page, "Content-Length: 5\r\n") + "hello", 413},
        {"upload too large",
         "POST /upload?subscriberid=" + subscriber +
             " HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n",
         413},
        {"bad length", get(page, "Content-Length: -1\r\n"), 400},
        {"framing", get(page, "Transfer-Encoding: identity\r\n"), 400},
        {"no Host", "GET " + page + " HTTP/1.1\r\n\r\n", 400},
        {"two Hosts", get(page, "Host: y\r\n"), 400},
        {"too many fields",
         get(page,
             [] {
                 std::string f;
                 // 120 distinct names, X-0 to X-119, make only 1,090 bytes, so it is the number of
                 // fields that is extreme and not their size.
                 for (int i = 0; i < 120; ++i)
                     f += "X-" + std::to_string(i) + ": 1\r\n";
                 return f;
             }()),
         431},
        {"not HTTP", "GET " + page + " HTTP/1.1\r\nHost x\r\n\r\n", 400},
        {"long method", std::string(3000, 'M') + " " + page + " HTTP/1.1\r\nHost: x\r\n\r\n", 501},
        {"long request line",
         "GET " + page + "&pad=" + std::string(9000, 'p') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"wrong method", "POST " + page + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
        {"no such path", get("/nothing?subscriberid=" + subscriber), 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = exchange(c.request);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
    }
    // The server is stopped before its log is read, so lines written up to its exit are searched
    // too.
    server_->signal(SIGTERM);
    ASSERT_EQ(server_->waitForExit(), 0);
    const std::string log = server_->log() + server_->output();
    EXPECT_EQ(log.find(subscriber), std::string::npos) << log;
    // The name is searched for as well as the id: a line cut off in mid-query could lose the id
    // and still show the name.
    EXPECT_EQ(log.find("subscriberid"), std::string::npos) << log;
    // Method and path stay while the query goes. One match is enough for each entry, so the five
    // cases answered with 400 share one.
    for (const char* line :
         {"GET /catalogue request=- status=408", "GET /catalogue request=- status=413",
          "POST /upload request=- status=413", "GET /catalogue request=- status=400",
          "GET /catalogue request=- status=431", "POST /catalogue request=- status=405",
          "GET /nothing request=- status=404", "status=414",
          "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM... /catalogue request=- status=501"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The over-long method leaves a short line, not its 3,000 bytes.
    const auto at = log.find("status=501");
    ASSERT_NE(at, std::string::npos);
    // With no newline before it, rfind gives npos, and adding 1 wraps to 0, the start of the log.
    const auto begin = log.rfind('\n', at) + 1;
    EXPECT_LT(log.find('\n', at) - begin, 200u) << log.substr(begin, 400);
}

TEST_F(HttpEdges, ATransferEncodingNotEndingInChunkedIsRefusedAndClosesTheConnection) {
    start();
    const std::string subscriber = newSubscriber();
    ASSERT_EQ(subscriber.size(), 26u);
    // Were the body taken for the next request, the smuggled one would be answered too.
    const std::string smuggled = "GET " + kFirstContact + " HTTP/1.1\r\nHost: x\r\n\r\n";
    // 400 is for codings that do not end in chunked or that name it twice. 501 is for a
    // well-formed list, chunked last and once, that also needs gzip. Splitting the list over two
    // header lines must change nothing.
    struct Case {
        const char* codings;
        int status;
    } cases[] = {
        {"Transfer-Encoding: identity\r\n", 400},
        {"Transfer-Encoding: gzip\r\n", 400},
        {"Transfer-Encoding: chunked, identity\r\n", 400},
        {"Transfer-Encoding: chunked, chunked\r\n", 400},
        {"Transfer-Encoding: identity\r\nContent-Length: 80\r\n", 400},
        {"Transfer-Encoding: gzip, chunked\r\n", 501},
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", 501},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codings);
        // The POST head has no query, so its id travels in the subscriberid header, which both
        // heads get. Seven codings on two heads make 14 exchanges.
        for (const std::string& head : std::vector<std::string>{
                 "GET /catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=" + subscriber,
                 "POST /upload"}) {
            SCOPED_TRACE(head);
            // Passing this descriptor to exchange() keeps the connection open, so that the close
            // seen below is the server's and not the test's own.
            int fd = -1;
            std::string rest;
            const auto r = exchange(head + " HTTP/1.1\r\nHost: x\r\nsubscriberid: " + subscriber +
                                        "\r\n" + c.codings + "\r\n" + smuggled,
                                    &rest, &fd);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, c.status);
            // The right status is not enough: with the body's end unknown, nothing later on this
            // connection can be told apart as a request.
            EXPECT_TRUE(closedWithin(fd, 2000ms));
            ::close(fd);
            EXPECT_EQ(rest.find("HTTP/1.1 200"), std::string::npos) << rest;
        }
    }
}

TEST_F(HttpEdges, AbsoluteFormTargetsAreServedAndHostMustBeThereOnce) {
    start();
    const std::string authority = "http://127.0.0.1:" + std::to_string(port_);
    // An empty bodyStart accepts any body, as in the BREW case. HTTP/1.0 may leave Host out but
    // still may not send two.
    struct Case {
        const char* what;
        std::string request;
        int status;
        const char* bodyStart;
    } cases[] = {
        {"absolute form", get(authority + kFirstContact), 200, "0|"},
        {"absolute form, scheme in capitals", get("HTTP://127.0.0.1" + kFirstContact), 200, "0|"},
        {"absolute form, empty path",
         get(authority + "?requestid=0&appid=q&versionid=1&deviceid=d"), 200, "0|"},
        {"HTTP/1.0 needs no Host", "GET " + kFirstContact + " HTTP/1.0\r\n\r\n", 200, "0|"},
        {"HTTP/1.1 without Host", "GET " + kFirstContact + " HTTP/1.1\r\n\r\n", 400, "2|"},
        {"two Hosts", get(kFirstContact, "Host: 127.0.0.1\r\n"), 400, "2|"},
        {"two Hosts in HTTP/1.0",
         "GET " + kFirstContact + " HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", 400, "2|"},
        {"an unknown short method", "BREW " + kFirstContact + " HTTP/1.1\r\nHost: x\r\n\r\n", 405,
         ""},
        {"a 40-byte method",
         std::string(40, 'B') + " " + kFirstContact + " HTTP/1.1\r\nHost: x\r\n\r\n", 501, "2|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = exchange(c.request);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "0|" yields 0 for a body that begins with it and npos otherwise.
        EXPECT_EQ(r->body.rfind(c.bodyStart, 0), 0u) << r->body.substr(0, 100);
    }
}
