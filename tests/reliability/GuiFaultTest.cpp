// The same faults met by a screen: a server category opened from the root list. The request
// fails, the loading sheet goes, the alert tells the user what happened, and "OK" takes the
// screen off the stack, leaving the root list as it was.

#include "FaultCases.h"
#include "ScreensTest.h"

#include "CatalogueReplies.h"
#include "ListViewController.h"

#include "HttpClient.h"

using namespace faults;
using namespace replies;

class GuiFaultRun : public ScreensTest {
  protected:
    void SetUp() override {
        ScreensTest::SetUp();
        saved_ = HttpClient::shared().settings();
        HttpClient::shared().setSettings(faultSettings(saved_));
    }
    void TearDown() override {
        ScreensTest::TearDown();
        HttpClient::shared().setSettings(saved_);
    }

    HttpSettings saved_;
    FaultServer faultServer_;
};

TEST_F(GuiFaultRun, AFailingCategoryShowsTheAlertAndLeavesOnOK) {
    server_.on(0, initial({{1, "Ringtones", 7}}));
    launch();
    auto* root = waitForTop<ListViewController>();
    ASSERT_NE(root, nullptr);

    for (Case& c : faultCases(faultServer_)) {
        SCOPED_TRACE(c.what);
        if (c.fault)
            faultServer_.on(c.path, c.fault);
        // The start-up exchange is over; from here the category comes from the fault server.
        Properties::sharedInstance().updatePropertiesFrom(
            {{"104", c.path.empty() ? c.url : faultServer_.url(c.path)}});

        tapRow(*root->uiTableView(), {0, 0});
        const int waitMs = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(c.within).count() + 2000);
        ASSERT_TRUE(waitUntil([] { return topAlert() != nullptr; }, waitMs));
        auto alert = topAlert();
        EXPECT_TRUE(messageMatches(alert->message(), c.expected)) << alert->message();
        EXPECT_EQ(alert->title(), "");
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        auto* list = top<ListViewController>();
        ASSERT_NE(list, nullptr);
        EXPECT_NE(list, root);
        EXPECT_EQ(list->uiTableView()->numberOfRowsInSection(0), 0);

        alert->pressButtonAtIndex(0);
        ASSERT_TRUE(waitUntil([this] { return nav().viewControllers().size() == 1; }));
        settle();
        EXPECT_EQ(top<ListViewController>(), root);
        EXPECT_EQ(root->uiTableView()->numberOfRowsInSection(0), 1);
    }
    EXPECT_FALSE(exitStatus_.has_value());
}
