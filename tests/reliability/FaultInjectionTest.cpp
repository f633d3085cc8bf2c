// The exchange facade against a network and a server that go wrong in every way we could
// think of. Whatever happens, an exchange returns a reply of its class whose error message is
// ready to show, within the time-outs, and nothing is ever passed on as a success.

#include "FaultCases.h"
#include "ScratchState.h"

#include "CommunicationManager.h"

#include "HttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <fstream>

using namespace std::chrono_literals;

namespace {

using namespace faults;

class FaultInjection : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = HttpClient::shared().settings();
        HttpClient::shared().setSettings(faultSettings(saved_));
    }
    void TearDown() override { HttpClient::shared().setSettings(saved_); }

    HttpSettings saved_;
    FaultServer server_;
};

void expectMessage(const Response& reply, const std::string& expected) {
    ASSERT_TRUE(reply.hasError());
    ASSERT_TRUE(reply.errorMessage().has_value());
    const std::string& message = *reply.errorMessage();
    EXPECT_TRUE(messageMatches(message, expected)) << message << "\n expected " << expected;
    // Ready for the alert: printable ASCII, the cause on a line of its own.
    for (unsigned char c : message)
        EXPECT_TRUE((c >= 0x20 && c < 0x7f) || c == '\n') << message;
    EXPECT_LE(std::count(message.begin(), message.end(), '\n'), 1) << message;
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
        CommunicationManager::sendUploadRequestWithThemeId("1001", "r\xc3\xa9"
                                                                   "cording.wav");
    ASSERT_NE(reply, nullptr);
    ASSERT_TRUE(reply->hasError());
    ASSERT_TRUE(reply->errorMessage());
    EXPECT_EQ(reply->errorMessage()->rfind("Couldn't read the recording ", 0), 0u)
        << *reply->errorMessage();
    EXPECT_EQ(server_.requests("/upload"), 0u);
}
