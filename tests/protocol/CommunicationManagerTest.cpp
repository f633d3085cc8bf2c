/*
 * Calls the client's exchange functions inside the test process, against a loopback server, and
 * checks both ends: the request that arrived and the reply object that came back. A test first
 * sets the canned reply, then runs the exchange, then looks at the recorded request, the
 * subscriber file and the settings store. That store and the directories are shared by the whole
 * process, so each test holds an IsolatedState that redirects them and puts them back. Its
 * newRun() stands for a restart of the app: the store is new, while the files stay.
 */
#include "CommunicationManager.h"

#include "ResponseWriter.h"

#include "Log.h"

#include "IsolatedState.h"
#include "LoopbackServer.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace CM = CommunicationManager;

namespace {

/// A start-up reply with the given subscriber id, one setting and no images or commands.
std::string startupReply(const std::string& subscriberId) {
    // Fields in order: error code 0, the id, the name, a count of 1 with its key "103" and value
    // "9.9", then two counts of zero. Tests look up "103" to see whether a reply was applied.
    return ResponseWriter()
        .integer(0)
        .string(subscriberId)
        .string("Ann")
        .integer(1)
        .string("103")
        .string("9.9")
        .integer(0)
        .integer(0)
        .str();
}

class CommunicationManagerTest : public ::testing::Test {
  protected:
    CommunicationManagerTest()
        : state_({{"100", "tag"}, {"101", "app"}, {"102", "ver"}, {"104", server_.url("/q")}}) {}

    // Must stay declared before state_: members are initialised in this order, and the settings of
    // state_ need the URL of a server that already exists.
    LoopbackServer server_;
    IsolatedState state_;
};

TEST_F(CommunicationManagerTest, FirstStartSendsTheInitialRequestAndStoresTheId) {
    server_.reply("/q", 200, startupReply("77"));

    auto first = CM::connect();
    ASSERT_FALSE(first->hasError());
    EXPECT_EQ(first->subscriberid(), "77");
    ReceivedRequest got = server_.last();
    EXPECT_EQ(got.param("requestid"), "0");
    // The parameter must be absent on a first start, not merely empty.
    EXPECT_EQ(got.params.count("subscriberid"), 0u);
    EXPECT_EQ(state_.subscriberFile(), "77");
    EXPECT_EQ(Properties::sharedInstance().propertyForKey("103"), "9.9");

    // The next start comes back with the stored id; a different id in the reply is ignored.
    state_.newRun();
    server_.reply("/q", 200, startupReply("88"));
    auto second = CM::connect();
    ASSERT_FALSE(second->hasError());
    got = server_.last();
    EXPECT_EQ(got.param("requestid"), "1");
    EXPECT_EQ(got.params.find("subscriberid")->second, "77");
    EXPECT_EQ(state_.subscriberFile(), "77");
    EXPECT_EQ(Properties::sharedInstance().subscriberId(), "77");
    // One request for each start, so connect() neither repeats an exchange nor adds a second one.
    EXPECT_EQ(server_.received().size(), 2u);
}

// The two halves of the start-up exchange: the caller goes on while the request is on the
// network; the reply is parsed and kept only when it finishes.
TEST(CommunicationManagerPending, TheCallerGoesOnWhileTheStartupRequestIsOnTheNetwork) {
    // The handler runs on a server thread while the test body goes on, so what they share is
    // atomic. It is declared before the server, so it outlives it.
    std::atomic<bool> callerWentOn{false};
    std::atomic<bool> heldUntilTheCallerWentOn{false};
    std::atomic<int> requests{0};
    LoopbackHttpServer server(LoopbackHttpServer::Methods::Get,
                              [&](const httplib::Request&, httplib::Response& res) {
                                  ++requests;
                                  // Waits for at most 500 times 10 ms, about 5 seconds. If
                                  // beginConnect() blocked until the reply came, the wait would
                                  // run out, the flag below would record false and the test would
                                  // fail instead of hanging.
                                  for (int i = 0; i < 500 && !callerWentOn; ++i)
                                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                  heldUntilTheCallerWentOn = callerWentOn.load();
                                  res.status = 200;
                                  res.set_content(startupReply("77"), "application/octet-stream");
                              });
    IsolatedState state({{"100", "tag"}, {"104", server.url("/q")}});

    auto pending = CM::beginConnect();
    callerWentOn = true;
    EXPECT_EQ(state.subscriberFile(), std::nullopt) << "nothing is kept before finish";
    auto reply = pending->finish();
    ASSERT_FALSE(reply->hasError()) << reply->errorMessage().value_or("");
    EXPECT_TRUE(heldUntilTheCallerWentOn);
    EXPECT_EQ(reply->subscriberid(), "77");
    EXPECT_EQ(state.subscriberFile(), "77");

    // Dropped unfinished: the transfer is waited for and its reply is not kept.
    state.newRun();
    { auto dropped = CM::beginConnect(); }
    // The second request is already counted here, which shows that dropping the pending object
    // waited for its transfer. The handler did not delay it, as callerWentOn is still true.
    EXPECT_EQ(requests, 2);
    // newRun() emptied the store, so the setting could only have come from the dropped reply.
    EXPECT_EQ(Properties::sharedInstance().propertyForKey("103"), std::nullopt);

    // Against no server the finish is the error reply connect gives.
    const std::string unused = unusedLoopbackUrl();
    Properties::sharedInstance().updatePropertiesFrom({{"104", unused}});
    EXPECT_EQ(CM::beginConnect()->finish()->errorMessage(),
              "Couldn't connect to server, status 0\nNo server answers at " +
                  unused.substr(7, unused.size() - 8) + ".");
}

TEST_F(CommunicationManagerTest, FailedInitialRequestLeavesNoIdSoTheNextStartTriesAgain) {
    server_.reply("/q", 200, "5|No service for this handset|");
    auto reply = CM::connect();
    EXPECT_TRUE(reply->hasError());
    EXPECT_EQ(reply->errorMessage(), "No service for this handset");
    // The server's own refusal: not a made-up reply, and nothing to try again.
    EXPECT_EQ(reply->exchangeFailure(), ExchangeFailure::None);
    EXPECT_FALSE(reply->canTryAgain());
    EXPECT_EQ(state_.subscriberFile(), std::nullopt);
    EXPECT_EQ(Properties::sharedInstance().subscriberId(), std::nullopt);

    state_.newRun();
    server_.reply("/q", 404, "");
    auto refused = CM::connect();
    EXPECT_EQ(refused->errorMessage(),
              "Couldn't connect to server, status 404\nThe server refused the request (HTTP 404).");
    EXPECT_EQ(refused->exchangeFailure(), ExchangeFailure::Refused);
    EXPECT_FALSE(refused->canTryAgain());
    // The refusal before stored no id, so this start still asks as a first one.
    EXPECT_EQ(server_.last().param("requestid"), "0");
    EXPECT_EQ(state_.subscriberFile(), std::nullopt);
}

TEST_F(CommunicationManagerTest, EmptySubscriberFileCountsAsNoId) {
    ASSERT_TRUE(Files::writeAtomically(state_.documents() / "subscriberid", ""));
    server_.reply("/q", 200, startupReply("91"));
    CM::connect();
    EXPECT_EQ(server_.last().param("requestid"), "0");
    // The new id replaces the empty content, whereas an id already stored stays as it is.
    EXPECT_EQ(state_.subscriberFile(), "91");
}

TEST_F(CommunicationManagerTest, ScreenExchangesSendTheirKindAndParseTheirReplyClass) {
    // Puts the id straight into the store, so the exchanges below can be tested without a
    // connect() first.
    Properties::sharedInstance().setSubscriberId("77");
    server_.reply(
        "/q", 200,
        ResponseWriter().integer(0).integer(1).integer(0).string("Rock").integer(0).str());

    auto page = CM::subMenuRequest(12, 0);
    ASSERT_FALSE(page->hasError());
    EXPECT_EQ(page->menuType(), 1);
    EXPECT_EQ(page->title(), "Rock");
    ReceivedRequest got = server_.last();
    // The raw query also fixes the order of the parameters, which a lookup by name would not show.
    EXPECT_EQ(got.rawQuery, "requestid=4&subscriberid=77&categoryid=12&startindex=0");

    server_.reply("/q", 200, ResponseWriter().integer(0).string("Thanks").str());
    auto feedback = CM::submitFeedbackRequestWithFeedbackId("3", "Great & fast = good");
    // className() gives a C string; EXPECT_EQ would compare the pointers and not the text.
    EXPECT_STREQ(feedback->className(), "SubmitSurveyResponse");
    EXPECT_FALSE(feedback->hasError());
    got = server_.last();
    EXPECT_EQ(got.param("requestid"), "10");
    // The server decodes the value, so the & and = come back whole only if the client encoded
    // them.
    EXPECT_EQ(got.params.find("feedback")->second, "Great & fast = good");
}

TEST_F(CommunicationManagerTest, EveryExchangeAgainstNoServerIsAnErrorReplyOfItsClass) {
    const std::string unused = unusedLoopbackUrl();
    // Uploads go to their own address, so both settings must point to the unused port.
    state_.setSetting("104", unused);
    state_.setSetting("uploadserver", unused);
    // The recording must exist, so that the upload row fails for want of a server and not of a
    // file.
    ASSERT_TRUE(
        Files::writeAtomically(state_.temporary() / "recordedFile.wav", waveRecording("ab")));
    struct Row {
        const char* className;
        // Stored as a function so that each exchange runs inside the loop, under its own trace.
        // The specific reply type is converted to a pointer to the common base.
        std::function<std::unique_ptr<Response>()> run;
    };
    const Row rows[] = {
        {"InitialResponse", [] { return CM::connect(); }},
        {"InitialResponse", [] { return CM::startupRequest(); }},
        {"SubMenuItemResponse", [] { return CM::subMenuRequest(1, 0); }},
        {"SubMenuItemResponse", [] { return CM::favoriteRequestWithRefId("r", Wishlist::Yes); }},
        {"ToneResponse", [] { return CM::toneRequestWithImageId("t", -1, "mp3", 0); }},
        {"ImageResponse",
         [] { return CM::imageRequestWithImageId("i", "jpg", std::nullopt, Saving::No); }},
        {"ToneInfoResponse", [] { return CM::toneInfoRequestWithImageId("t"); }},
        {"SurveyResponse", [] { return CM::surveyRequestWithSurveyId("s"); }},
        {"SubmitSurveyResponse", [] { return CM::submitSurveyRequestWithSurveyId("s", "a"); }},
        {"SubmitSurveyResponse", [] { return CM::submitFeedbackRequestWithFeedbackId("f", "x"); }},
        {"DebitResponse", [] { return CM::submitDebitRequestWithType("t", "i", "", "", "1"); }},
        {"GiftResponse",
         [] {
             return CM::giftRequestWithImageId(
                 {.imageId = "i", .from = "a", .to = "b|0|", .message = "m"});
         }},
        {"LikeItResponse", [] { return CM::doLikeItRequestWithImageId("i", "t", "v", "n"); }},
        {"ToneUploadResponse",
         [] { return CM::sendUploadRequestWithThemeId("5", "recordedFile.wav"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.className);
        std::unique_ptr<Response> reply = row.run();
        // Stops the test here, as the checks below dereference the pointer.
        ASSERT_NE(reply, nullptr);
        EXPECT_STREQ(reply->className(), row.className);
        EXPECT_TRUE(reply->hasError());
        EXPECT_EQ(reply->errorMessage(),
                  "Couldn't connect to server, status 0\nNo server answers at " +
                      unused.substr(7, unused.size() - 8) + ".");
        EXPECT_EQ(reply->exchangeFailure(), ExchangeFailure::NoAnswer);
        EXPECT_TRUE(reply->canTryAgain());
    }
}

TEST_F(CommunicationManagerTest, LogLinesShowTheSubscriberIdOnlyRedacted) {
    // With the id on file before the start, even the first request carries it, so all three
    // exchanges have something to hide.
    ASSERT_TRUE(Files::writeAtomically(state_.documents() / "subscriberid", "SECRET-4711"));
    state_.setSetting("uploadserver", server_.url("/upload"));
    ASSERT_TRUE(
        Files::writeAtomically(state_.temporary() / "recordedFile.wav", waveRecording("abcd")));
    server_.reply("/q", 200, startupReply("SECRET-4711"));
    server_.reply("/upload", 200, "0|ok|v|t|0|");

    std::mutex mutex;
    std::vector<std::string> lines;
    Log::setEnabled(true); // the trace too, which shows whole URLs and headers
    Log::setSink([&](std::string_view line) {
        // Lines may arrive from more than one thread. The view is copied into a string, since its
        // text need not outlive the call.
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    CM::connect();
    server_.reply("/q", 200, "0|1|0|Rock|0|");
    CM::subMenuRequest(4, 20);
    CM::sendUploadRequestWithThemeId("9", "recordedFile.wav");
    // The sink refers to local variables, so it has to be removed before they go out of scope.
    Log::setSink({});
    Log::setEnabled(false);

    // All three exchanges must have reached the server, or the search for the id would prove
    // little.
    ASSERT_EQ(server_.received().size(), 3u);
    int redacted = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("SECRET-4711"), std::string::npos) << line;
        redacted += line.find("subscriberid=<redacted>") != std::string::npos;
    }
    EXPECT_GE(redacted, 3); // the two URLs requested and the upload's headers
}

} // namespace
