#include "Request.h"

#include "Response.h"

#include "HttpClient.h"
#include "Log.h"

#include "IsolatedState.h"
#include "LoopbackServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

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

    struct Row {
        std::string url;
        std::string expected;
    };
    const Row rows[] = {
        {server.url("/ok"), binary},
        {server.url("/empty"), ""},
        {server.url("/missing"), "1|Couldn't connect to server, status 404"},
        {server.url("/broken"), "1|Couldn't connect to server, status 500"},
        {server.url("/created"), "1|Couldn't connect to server, status 201"},
        {server.url("/nocontent"), "1|Couldn't connect to server, status 204"},
        {unusedLoopbackUrl(), "1|Couldn't connect to server, status 0"},
        {"not a url at all", "1|Couldn't connect to server, status 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(Request().submitRequest(row.url), row.expected);
    }

    // The made-up replies read as error replies with the text after the first separator.
    Response missing(Request().submitRequest(server.url("/missing")));
    missing.parse();
    EXPECT_TRUE(missing.hasError());
    EXPECT_EQ(missing.errorCode(), 1);
    EXPECT_EQ(missing.errorMessage(), "Couldn't connect to server, status 404");

    // A GET carries no body and goes to exactly the given URL.
    Request().submitRequest(server.url("/ok?requestid=4&a=%26"));
    ReceivedRequest got = server.last();
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.rawQuery, "requestid=4&a=%26");
    EXPECT_TRUE(got.body.empty());
}

TEST_F(SubmissionTest, LogLinesNeverShowTheSubscriberId) {
    LoopbackServer server;
    server.reply("/q", 404, "");
    Properties& p = Properties::sharedInstance();
    p.setSubscriberId("SECRET-4711");
    p.updatePropertiesFrom({{"104", server.url("/q")}});

    std::mutex mutex;
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    Request request;
    request.submitRequest(request.subMenuRequest("12", 0));
    Log::setSink({});

    ASSERT_EQ(server.last().params.find("subscriberid")->second, "SECRET-4711");
    bool sawRedacted = false;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("SECRET-4711"), std::string::npos) << line;
        sawRedacted |= line.find("subscriberid=<redacted>") != std::string::npos;
    }
    EXPECT_TRUE(sawRedacted);
}

} // namespace
