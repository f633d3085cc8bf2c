#include "MediaScreensFixture.h"

#include "SurveyMenuItem.h"
#include "SurveyViewController.h"

#include "UIPickerView.h"
#include "UITextView.h"

using namespace mediatest;

namespace {

class SurveyScreen : public MediaScreensTest {
  protected:
    std::shared_ptr<SurveyViewController> open(std::int32_t surveyId = 42) {
        auto screen = SurveyViewController::create(
            "SurveyView", std::make_shared<SurveyMenuItem>("Quick poll", surveyId));
        push(screen);
        return screen;
    }
};

TEST_F(SurveyScreen, ShowsTheQuestionAndAnswersTheChosenCodeThenClosesOnce) {
    server.reply(69, reply::survey("Do you like it?", {{"a", "Yes"}, {"b", "No"}}));
    server.reply(9, reply::text("Thanks for answering"));
    auto screen = open(42);

    EXPECT_EQ(screen->title(), "Quick poll");
    ASSERT_EQ(server.received(69).size(), 1u);
    EXPECT_EQ(server.received(69)[0].param("id"), "42");
    EXPECT_EQ(screen->promptTextView()->text(), "Do you like it?");
    UIPickerView* picker = screen->pickerView();
    ASSERT_EQ(picker->numberOfRowsInComponent(0), 2);
    EXPECT_EQ(picker->titleForRow(0), "Yes");
    EXPECT_EQ(picker->titleForRow(1), "No");
    EXPECT_TRUE(screen->loadingView()->isHidden());

    picker->selectRow(1, 0, false);
    screen->navigationItem().rightBarButtonItem()->trigger();
    settle();

    auto answers = server.received(9);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].param("surveyid"), "42");
    EXPECT_EQ(answers[0].param("answer"), "b");
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Thanks for answering"});
    EXPECT_EQ(nav->topViewController(), screen.get());

    pressAlert(0);
    EXPECT_EQ(nav->topViewController(), rootScreen.get());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(SurveyScreen, ARefusedAnswerShowsOnlyTheServersMessageAndCloses) {
    server.reply(69, reply::survey("Pick one", {{"x", "Only"}}));
    server.reply(9, reply::error("Survey closed"));
    auto screen = open();
    screen->navigationItem().rightBarButtonItem()->trigger();
    settle();
    ASSERT_EQ(server.received(9).size(), 1u);
    EXPECT_EQ(server.received(9)[0].param("answer"), "x");
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Survey closed"});
    pressAlert(0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(SurveyScreen, ARefusedFetchShowsTheErrorAndClosesWhenDismissed) {
    server.reply(69, reply::error("No such survey"));
    auto screen = open();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"No such survey"});
    EXPECT_EQ(screen->pickerView()->numberOfRowsInComponent(0), 0);
    pressAlert(0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(SurveyScreen, SaveWithoutChoicesSendsNothingAndSaysThereIsNothingToAnswer) {
    server.reply(69, reply::survey("Empty", {}));
    auto screen = open();
    screen->navigationItem().rightBarButtonItem()->trigger();
    settle();
    EXPECT_TRUE(server.received(9).empty());
    EXPECT_EQ(alertMessages(),
              std::vector<std::string>{SurveyViewController::kNothingToAnswerText});
    pressAlert(0);
    // The screen stays: there was no answer, so nothing to close on.
    EXPECT_EQ(nav->topViewController(), screen.get());
}

TEST_F(SurveyScreen, EveryAppearanceFetchesTheSurveyAgain) {
    server.reply(69, reply::survey("First", {{"a", "A"}}));
    server.reply(69, reply::survey("Second", {{"a", "A"}, {"b", "B"}, {"c", "C"}}));
    auto screen = open();
    EXPECT_EQ(screen->promptTextView()->text(), "First");
    screen->viewDidAppear(false);
    EXPECT_EQ(server.received(69).size(), 2u);
    EXPECT_EQ(screen->promptTextView()->text(), "Second");
    EXPECT_EQ(screen->pickerView()->numberOfRowsInComponent(0), 3);
}

} // namespace
