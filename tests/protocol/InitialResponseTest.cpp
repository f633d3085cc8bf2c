/*
 * Feeds bar-separated replies to InitialResponse and checks the parsed object together with the
 * shared Properties store. A good reply holds a zero status, the subscriber id, the user name and
 * then three counted lists: key and value pairs, images and root menu records. Parsing also writes
 * the pairs to Properties::sharedInstance, so a test here can change state beyond its own reply
 * object.
 */
#include "InitialResponse.h"

#include "ServerSubMenuItem.h"

#include "ProtocolTestSupport.h"

#include <algorithm>

namespace {

using InitialResponseTest = ProtocolTest;

TEST_F(InitialResponseTest, ReadsIdentitySettingsImagesAndRootCommands) {
    ResponseWriter w;
    w.integer(0).string("77").string("Ann");
    // Three pairs are sent but 104 comes twice, so the parsed map ends up with two keys.
    w.integer(3).string("104").string("base1").string("x").string("y").string("104").string(
        "base2");
    // The length 3 covers only abc, so X sits where a bar closes the data in other replies. A
    // reader that searched for the next bar would swallow the name blank too and lose step with
    // the fields behind it.
    w.integer(2).string("logo").raw("3|abcX").string("blank").data(std::nullopt);
    w.integer(1).integer(1).string("").string("Ringtones").integer(12);
    InitialResponse reply(std::move(w).take());
    reply.parse();

    EXPECT_FALSE(reply.hasError());
    EXPECT_EQ(reply.subscriberid(), "77");
    EXPECT_EQ(reply.username(), "Ann");
    EXPECT_EQ(reply.properties().size(), 2u);
    EXPECT_EQ(reply.properties().at("104"), "base2"); // the later pair wins
    ASSERT_EQ(reply.images().size(), 2u);
    EXPECT_EQ(reply.images()[0].name(), "logo");
    ASSERT_TRUE(reply.images()[0].imageData());
    EXPECT_EQ(reply.images()[0].imageData()->string_view(), "abc");
    EXPECT_FALSE(reply.images()[1].imageData());
    ASSERT_EQ(reply.rootMenuItems()->size(), 1u);
    EXPECT_EQ((*reply.rootMenuItems())[0]->menuText(), "Ringtones");

    // Merged into the store during parsing; keys the server did not send keep their values.
    auto& store = Properties::sharedInstance();
    EXPECT_EQ(store.propertyForKey("104"), "base2");
    EXPECT_EQ(store.propertyForKey("x"), "y");
    EXPECT_EQ(store.propertyForKey("uploadserver"), "http://127.0.0.1:8642/upload");
}

TEST_F(InitialResponseTest, MinimalReplyFromTheExamples) {
    InitialResponse reply(std::string("0|77|Ann|1|104|base2|0|0|"));
    reply.parse();
    EXPECT_EQ(reply.subscriberid(), "77");
    EXPECT_TRUE(reply.images().empty());
    EXPECT_TRUE(reply.rootMenuItems()->empty());
    EXPECT_EQ(Properties::sharedInstance().propertyForKey("104"), "base2");
}

TEST_F(InitialResponseTest, ErrorReplyTouchesNothing) {
    // Plain auto makes this a copy rather than a reference to the live store, so the comparison at
    // the end can reveal a change.
    const auto before = Properties::sharedInstance().properties();
    InitialResponse reply(std::string("1|Denied"));
    reply.parse();
    EXPECT_TRUE(reply.hasError());
    EXPECT_EQ(reply.errorMessage(), "Denied");
    EXPECT_FALSE(reply.subscriberid());
    EXPECT_EQ(Properties::sharedInstance().properties(), before);
}

TEST_F(InitialResponseTest, ShortAndHostileReplies) {
    {
        // The reply stops after the id: the missing name reads as empty text and the missing
        // counts as empty lists, without an error.
        InitialResponse reply(std::string("0|77"));
        reply.parse();
        EXPECT_FALSE(reply.hasError());
        EXPECT_EQ(reply.subscriberid(), "77");
        EXPECT_EQ(reply.username(), "");
        EXPECT_TRUE(reply.properties().empty());
        EXPECT_TRUE(reply.rootMenuItems()->empty());
    }
    {
        // Counts of 2^31 - 1 with nothing behind them: no empty entries, no huge allocation.
        InitialResponse reply(std::string("0|77|Ann|2147483647|k|v|"));
        reply.parse();
        EXPECT_EQ(reply.properties().size(), 1u);
        EXPECT_EQ(reply.properties().count(""), 0u);
        InitialResponse images(std::string("0|77|Ann|0|2147483647|a|0|"));
        images.parse();
        EXPECT_EQ(images.images().size(), 1u);
    }
}

TEST_F(InitialResponseTest, SubscriberIdNeverReachesTheLog) {
    auto& log = captureLog();
    InitialResponse reply(std::string("0|s3cr3t-id|Ann|0|0|0|"));
    reply.parse();
    const std::string text = reply.diagnosticText();
    EXPECT_EQ(text.find("s3cr3t-id"), std::string::npos) << text;
    // rfind with position 0 matches only at the start. The 22 is the length of the whole reply,
    // bars included: 2 for the status, 10 for the id, 4 for the name and 6 for the three zero
    // counts.
    EXPECT_EQ(text.rfind("InitialResponse(len=22,sub=", 0), 0u) << text;
    for (const std::string& line : log)
        EXPECT_EQ(line.find("s3cr3t-id"), std::string::npos) << line;
    // Proves that lines were captured; with an empty log the loop above would check nothing.
    EXPECT_NE(std::find(log.begin(), log.end(), "- read resource FIle ..."), log.end());
}

} // namespace
