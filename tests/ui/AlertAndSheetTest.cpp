/*
 * Checks alerts, action sheets and a picker through the calls their delegates receive. The alert
 * and sheet tests share a window; they show a panel, answer it by button, key or code, and compare
 * the recorded calls, where the click comes before the dismissal. Much of it is about lifetime:
 * the application keeps a panel while it is up, an answered alert deletes itself once events are
 * processed, and a delegate may be owned by the alert or be deleted before the answer. The picker
 * test needs no window of that kind and separates a user's choice from a selection made in code.
 */
#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UIPickerView.h"
#include "UIWindow.h"
#include "UiTestSupport.h"

#include <QListWidget>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes the calls of both delegate interfaces into one list, so that a test can compare their
// order and number at once.
struct Recorder : UIAlertViewDelegate, UIActionSheetDelegate {
    std::vector<std::string> calls;
    void alertViewClickedButtonAtIndex(UIAlertView&, int i) override {
        calls.push_back("clicked " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(UIAlertView& alert, int i) override {
        calls.push_back("dismissed " + std::to_string(i));
        // By the time the dismissal is reported the alert must already be hidden.
        EXPECT_FALSE(alert.isVisible());
    }
    void actionSheetClickedButtonAtIndex(UIActionSheet&, int i) override {
        calls.push_back("sheet clicked " + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet&, int i) override {
        calls.push_back("sheet dismissed " + std::to_string(i));
    }
};

class AlertTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UiTest::application();
        window.makeKeyAndVisible();
    }
    void TearDown() override {
        // A shown panel outlives the test that made it, and some tests end with one still up. Each
        // is dismissed here, without animation, or the next test would find it as the current one.
        while (auto a = UiTest::currentAlert())
            a->dismissWithClickedButtonIndex(0, false);
        while (auto s = UiTest::currentActionSheet())
            s->dismissWithClickedButtonIndex(0, false);
        // Lets the dismissed panels be deleted while the window still exists, as members are
        // destroyed only after TearDown.
        UiTest::processEvents();
    }
    UIWindow window;
};

TEST_F(AlertTest, ShowReturnsAtOnceAndTheDelegateHearsTheClickAndTheDismissalOnce) {
    Recorder recorder;
    {
        auto* alert = UIAlertView::create("", "Send tone to: a@b.c?", "Change", {"Send"});
        alert->setDelegate(&recorder);
        alert->show();
    } // the application keeps it while up
    ASSERT_NE(UiTest::currentAlert(), nullptr);
    // A guarded pointer, since the alert deletes itself later in this test and a raw one could not
    // show that.
    QPointer<UIAlertView> alert = UiTest::currentAlert();
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "Send tone to: a@b.c?");
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Change");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Send");
    EXPECT_TRUE(recorder.calls.empty());

    // A second press before the answered alert has gone is ignored.
    alert->pressButtonAtIndex(1);
    // Button 1 has already answered. This press and the dismissal after it must add nothing to the
    // record, and the alert must still exist to take them: it goes only when events are processed.
    alert->pressButtonAtIndex(0);
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"clicked 1", "dismissed 1"}));
    EXPECT_EQ(UiTest::currentAlert(), nullptr);
    UiTest::processEvents();
    EXPECT_TRUE(alert.isNull()) << "an answered alert deletes itself";
    EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST_F(AlertTest, ATappedButtonAnswersOnce) {
    Recorder recorder;
    auto* alert = UIAlertView::create("", "Send tone to: a@b.c?", "Change", {"Send"});
    alert->setDelegate(&recorder);
    alert->show();
    ASSERT_TRUE(UiTest::pressAlertButton(1));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"clicked 1", "dismissed 1"}));
    EXPECT_EQ(UiTest::currentAlert(), nullptr);
}

TEST_F(AlertTest, OkAlertWithoutDelegateJustGoesAway) {
    // With no delegate set, a press must still close the alert and delete it.
    QPointer<UIAlertView> alert =
        UIAlertView::create("", "Couldn't connect to server, status 0", "OK");
    alert->show();
    ASSERT_EQ(UiTest::currentAlert(), alert);
    EXPECT_EQ(alert->numberOfButtons(), 1);
    ASSERT_TRUE(UiTest::pressAlertButton(0));
    EXPECT_TRUE(alert.isNull());
    EXPECT_EQ(UiTest::currentAlert(), nullptr);
}

TEST_F(AlertTest, EscapeCancelsAndReturnTakesTheOtherButton) {
    struct Case {
        Qt::Key key;
        std::vector<std::string> others;
        std::string expected;
    };
    // Escape gives the cancel button, index 0. Return gives button 1 when there is a "Send", and
    // falls back to 0 when "OK" stands alone.
    for (const Case& c :
         {Case{Qt::Key_Escape, {"Send"}, "dismissed 0"},
          Case{Qt::Key_Return, {"Send"}, "dismissed 1"}, Case{Qt::Key_Return, {}, "dismissed 0"}}) {
        Recorder recorder;
        QPointer<UIAlertView> alert =
            UIAlertView::create("", "m", c.others.empty() ? "OK" : "Change", c.others);
        alert->setDelegate(&recorder);
        alert->show();
        QTest::keyClick(alert->overlayWidget(), c.key);
        ASSERT_FALSE(recorder.calls.empty());
        EXPECT_EQ(recorder.calls.back(), c.expected);
        // The alert may be deleted already or just hidden; the null test comes first so that a
        // deleted one is not asked.
        EXPECT_TRUE(alert.isNull() || !alert->isVisible());
        UiTest::processEvents();
    }
}

TEST_F(AlertTest, AnOwnedDelegateIsToldAndGoesWithTheAlert) {
    struct Owned : Recorder {
        // Lives in the test, because the delegate's own record is destroyed with it and could not
        // be read afterwards.
        std::vector<std::string>* log;
        explicit Owned(std::vector<std::string>* l) : log(l) {}
        void alertViewDidDismissWithButtonIndex(UIAlertView& alert, int i) override {
            Recorder::alertViewDidDismissWithButtonIndex(alert, i);
            *log = calls;
        }
        // Adds to the log that the dismissal has just filled. "gone" as the last entry shows that
        // the delegate was destroyed after its last call, not before.
        ~Owned() override { log->push_back("gone"); }
    };
    std::vector<std::string> log;
    {
        auto* alert = UIAlertView::create("", "m", "Change", {"Send"});
        // Passing a unique_ptr hands the delegate over to the alert; the raw pointer used in the
        // other tests leaves it with the caller.
        alert->setDelegate(std::make_unique<Owned>(&log));
        alert->show();
    }
    UiTest::processEvents();
    EXPECT_TRUE(log.empty()) << "kept while the alert is up";
    ASSERT_TRUE(UiTest::pressAlertButton(0));
    EXPECT_EQ(log, (std::vector<std::string>{"clicked 0", "dismissed 0", "gone"}));
}

TEST_F(AlertTest, AScreenGoneBeforeTheAnswerIsNotCalled) {
    // A QObject that is also a delegate, as a screen is. Both setters below receive it as a
    // delegate interface only.
    struct Screen : QObject, Recorder {};
    for (bool sheet : {false, true}) {
        SCOPED_TRACE(sheet ? "sheet" : "alert");
        auto* screen = new Screen;
        if (sheet) {
            auto* s = UIActionSheet::create("", "Cancel", "", {"Save"});
            s->setDelegate(static_cast<UIActionSheetDelegate*>(screen));
            s->showInView(&window);
        } else {
            auto* a = UIAlertView::create("", "m", "OK");
            a->setDelegate(static_cast<UIAlertViewDelegate*>(screen));
            a->show();
        }
        // Deleted while its panel is still up and nothing has been unset. The press that follows
        // must still close the panel.
        delete screen;
        // No call reaches the deleted screen (the sanitizer build would see it).
        EXPECT_TRUE(sheet ? UiTest::pressActionSheetButton(0) : UiTest::pressAlertButton(0));
        EXPECT_EQ(UiTest::currentAlert(), nullptr);
        EXPECT_EQ(UiTest::currentActionSheet(), nullptr);
    }
}

TEST_F(AlertTest, AnAlertNeverShownIsTheCreatorsToDelete) {
    // Showing is what makes the application keep an alert. This one is not shown, so processing
    // events leaves it alone and the test has to delete it.
    QPointer<UIAlertView> alert = UIAlertView::create("", "m", "OK");
    UiTest::processEvents();
    ASSERT_FALSE(alert.isNull());
    EXPECT_EQ(UiTest::currentAlert(), nullptr);
    delete alert.data();
}

TEST_F(AlertTest, ActionSheetIndexesButtonsWithCancelLast) {
    struct Case {
        std::vector<std::string> others;
        int press;
        int cancelIndex;
    };
    // The other buttons are numbered from 0 and Cancel comes after them: two others put it at 2,
    // three at 3, one at 1. The first case presses Cancel itself, the rest press another button.
    for (const Case& c :
         {Case{{"Download It", "Share It"}, 2, 2}, Case{{"Download It", "Share It", "Save"}, 1, 3},
          Case{{"Save as Wallpaper"}, 0, 1}}) {
        SCOPED_TRACE(c.others.front());
        Recorder recorder;
        QPointer<UIActionSheet> sheet = UIActionSheet::create("", "Cancel", "", c.others);
        sheet->setDelegate(&recorder);
        sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
        sheet->showInView(window.rootViewController() ? nullptr : &window);
        EXPECT_EQ(sheet->cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(sheet->buttonTitleAtIndex(c.cancelIndex), "Cancel");
        for (std::size_t i = 0; i < c.others.size(); ++i)
            EXPECT_EQ(sheet->buttonTitleAtIndex(static_cast<int>(i)), c.others[i]);
        ASSERT_EQ(UiTest::currentActionSheet(), sheet);
        ASSERT_TRUE(UiTest::pressActionSheetButton(c.press));
        // Cancel is reported like any other button, with a click and then a dismissal under its
        // own index.
        EXPECT_EQ(recorder.calls,
                  (std::vector<std::string>{"sheet clicked " + std::to_string(c.press),
                                            "sheet dismissed " + std::to_string(c.press)}));
        EXPECT_EQ(UiTest::currentActionSheet(), nullptr);
    }
}

TEST_F(AlertTest, OverlayCoversTheWindowSoTheScreenBelowTakesNoTaps) {
    auto alert = UIAlertView::create("", "m", "OK");
    alert->show();
    ASSERT_NE(alert->overlayWidget(), nullptr);
    EXPECT_EQ(alert->overlayWidget()->parentWidget(), &window);
    EXPECT_EQ(alert->overlayWidget()->geometry(), window.rect());
    // A point near the corner, away from the panel, must hit the overlay and not the window's own
    // content. The alert stays up here and TearDown removes it.
    EXPECT_EQ(window.childAt(10, 10), alert->overlayWidget());
}

struct Choices : UIPickerViewDataSource, UIPickerViewDelegate {
    // Only the second text of a pair is given to the picker as a title; the first stays with the
    // test.
    std::vector<std::pair<std::string, std::string>> choices;
    std::vector<int> selected;
    int numberOfComponentsInPickerView(UIPickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(UIPickerView&, int) override {
        return static_cast<int>(choices.size());
    }
    std::string pickerViewTitleForRow(UIPickerView&, int row, int) override {
        // No bounds check: the picker must ask only for rows below the count given above.
        return choices[row].second;
    }
    void pickerViewDidSelectRow(UIPickerView&, int row, int) override { selected.push_back(row); }
};

TEST(PickerView, ShowsTitlesAndReportsTheSelectedRow) {
    UiTest::application();
    Choices choices;
    UIPickerView picker;
    picker.setDataSource(&choices);
    picker.setDelegate(&choices);
    picker.reloadAllComponents();
    EXPECT_EQ(picker.selectedRowInComponent(0), -1) << "no rows, no selection";

    // The picker learns of the new rows at the reload. It then selects row 0 by itself, without
    // telling the delegate.
    choices.choices = {{"a", "Yes"}, {"b", "No"}};
    picker.reloadAllComponents();
    ASSERT_EQ(picker.numberOfRowsInComponent(0), 2);
    EXPECT_EQ(picker.titleForRow(0), "Yes");
    EXPECT_EQ(picker.titleForRow(1), "No");
    EXPECT_EQ(picker.selectedRowInComponent(0), 0);
    EXPECT_TRUE(choices.selected.empty()) << "loading is no choice of the user's";

    picker.resize(320, 160);
    picker.show();
    // The list must be shown and laid out first, since the tap further down needs the place of a
    // row on screen.
    UiTest::processEvents();
    auto* list = picker.findChild<QListWidget*>("pickerList");
    ASSERT_NE(list, nullptr);
    // Moves away from row 0, so that the tap on row 0 is a real change and has something to
    // report.
    picker.selectRow(1, 0, false);
    EXPECT_EQ(picker.selectedRowInComponent(0), 1);
    EXPECT_TRUE(choices.selected.empty()) << "selecting in code tells nobody";
    // Item rectangles are in the viewport's coordinates and the viewport receives the mouse
    // events, so the tap goes there and not to the list.
    UiTest::tap(list->viewport(), list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(picker.selectedRowInComponent(0), 0);
    EXPECT_EQ(choices.selected, std::vector<int>{0});
}

} // namespace
