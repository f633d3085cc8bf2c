/*
 * Checks how the code at the front of a reply steers parsing. A zero, empty or non-numeric code
 * hands the remaining fields to parseCustom, while a nonzero code makes the next field the error
 * message and skips parseCustom. A probe subclass records whether that hook ran, and the plain
 * base class shows what happens when nothing overrides it.
 */
#include "Response.h"

#include "ProtocolTestSupport.h"

#include <algorithm>

namespace {

/// Records whether its body reader ran and what it read.
class ProbeResponse : public Response {
  public:
    using Response::Response;
    void parseCustom() override {
        called = true;
        first = parser().nextString();
    }
    bool called = false;
    std::string first;
};

using ResponseEnvelope = ProtocolTest;

TEST_F(ResponseEnvelope, Table) {
    struct Row {
        const char* stream;
        std::int32_t code;
        // An error with no text, as in "7", gives an empty string, while success gives nullopt, so
        // the two stay distinguishable.
        std::optional<std::string> message;
        bool bodyRead;
        const char* body;
    };
    const Row rows[] = {
        {"0|body|", 0, std::nullopt, true, "body"},
        {"0", 0, std::nullopt, true, ""},
        {"", 0, std::nullopt, true, ""},
        {"abc|body|", 0, std::nullopt, true, "body"},
        {"5|Bad thing|more", 5, "Bad thing", false, ""},
        {"-1|x", -1, "x", false, ""},
        {"7", 7, "", false, ""},
        {"1|Couldn't connect to server, status 404", 1, "Couldn't connect to server, status 404",
         false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stream);
        ProbeResponse reply{std::string(row.stream)};
        EXPECT_EQ(&reply.parse(), &reply);
        EXPECT_EQ(reply.errorCode(), row.code);
        EXPECT_EQ(reply.hasError(), row.code != 0);
        EXPECT_EQ(reply.errorMessage(), row.message);
        EXPECT_EQ(reply.called, row.bodyRead);
        EXPECT_EQ(reply.first, row.body);
    }
}

TEST_F(ResponseEnvelope, ErrorReplyLeavesTheRestUnread) {
    ProbeResponse reply{std::string("5|Bad thing|more|")};
    reply.parse();
    // "5|" takes 2 characters and "Bad thing|" takes 10, so the position stops at 12.
    EXPECT_EQ(reply.parser().pos(), 12); // "more" is never read
}

TEST_F(ResponseEnvelope, BaseBodyReaderOnlyWarns) {
    auto& log = captureLog();
    Response reply{std::string("0|x|")};
    reply.parse();
    EXPECT_FALSE(reply.hasError());
    // Only "0|" is consumed: the base reader logs its warning without moving the parser, so "x" is
    // still unread.
    EXPECT_EQ(reply.parser().pos(), 2);
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "WARNING: parseCustom needs to be implemented for Response"),
              log.end());
    EXPECT_EQ(log.front(), "======= BEGIN PARSE REQUEST");
    EXPECT_NE(std::find(log.begin(), log.end(), " parse error code is 0"), log.end());
    EXPECT_EQ(log.back(), "======= END PARSE REQUEST");
}

} // namespace
