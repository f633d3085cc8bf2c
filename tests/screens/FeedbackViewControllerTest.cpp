/*
 * Drives the feedback form from outside: it fills in the text, presses the bar button and then
 * looks at the request the loopback server recorded, the alert on show and the navigation stack. A
 * reply for request 10 has to be registered before submitting, because the screen's reaction
 * depends on it. Success, refusal and empty input differ in whether a request goes out and whether
 * the screen survives its alert.
 */
#include "MediaScreensFixture.h"

#include "FeedbackMenuItem.h"
#include "FeedbackViewController.h"

#include "UILabel.h"
#include "UITextView.h"

using namespace mediatest;

namespace {

class FeedbackScreen : public MediaScreensTest {
  protected:
    std::shared_ptr<FeedbackViewController> open(std::int32_t id, std::int32_t minLength = 0,
                                                 std::int32_t maxLength = 1000) {
        auto screen = FeedbackViewController::create(
            "FeedbackView", std::make_shared<FeedbackMenuItem>("Tell us", id, 0, minLength,
                                                               maxLength, "What do you think?"));
        push(screen);
        return screen;
    }
    // Goes through the bar button as a user would, then lets the request and the alert finish so
    // callers can check both at once.
    void submit(const std::shared_ptr<FeedbackViewController>& screen) {
        screen->navigationItem().rightBarButtonItem()->trigger();
        settle();
    }
};

TEST_F(FeedbackScreen, SendsTheTextAsTypedAndClosesAfterTheSuccessPopup) {
    server.reply(10, reply::text("Thank you!"));
    // No length satisfies both limits, so the 18 characters arriving whole show that neither is
    // enforced.
    auto screen = open(12, /*minLength=*/5, /*maxLength=*/3);
    EXPECT_EQ(screen->title(), "Tell us");
    EXPECT_EQ(screen->prompt()->textString(), "What do you think?");
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->title(), "Submit");

    // The form's limits are not applied here: a text longer than the maximum goes whole.
    screen->feedback()->setText("Great app & sounds");
    submit(screen);
    auto sent = server.received(10);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("id"), "12");
    EXPECT_EQ(sent[0].param("feedback"), "Great app & sounds");
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Thank you!"});
    pressAlert(0);
    // One controller left means the form was popped and the root remains.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(FeedbackScreen, ARefusedFeedbackKeepsTheScreenAndTheText) {
    server.reply(10, reply::error("Try later"));
    auto screen = open(3, 10);
    screen->feedback()->setText("x");
    submit(screen);
    ASSERT_EQ(server.received(10).size(), 1u);
    EXPECT_EQ(server.received(10)[0].param("feedback"), "x");
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Try later"});
    pressAlert(0);
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_EQ(screen->feedback()->text(), "x");
}

TEST_F(FeedbackScreen, AnEmptyTextIsNotSentAndSaysSo) {
    auto screen = open(3);
    // Blank characters count as empty, just like no text at all.
    for (const char* text : {"", "  \n "}) {
        SCOPED_TRACE(text);
        screen->feedback()->setText(text);
        submit(screen);
        EXPECT_TRUE(server.received(10).empty());
        EXPECT_EQ(alertMessages(),
                  std::vector<std::string>{
                      "The feedback text is empty. Please type your feedback first."});
        pressAlert(0);
        EXPECT_EQ(nav->topViewController(), screen.get());
    }
}

} // namespace
