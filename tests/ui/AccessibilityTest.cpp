/*
 * Checks a table and an alert as a screen reader and the keyboard meet them. The table tests share
 * a fixture in which a data source of 30 rows feeds a table in a shown window; they read Qt's
 * accessible interface of the table or send keys, and learn of a press through the rowTapped
 * signal. The alert test walks a list of cases, shows a new alert for each and hears the answer
 * through a delegate. Keys go to whatever widget has the focus, so the table or the alert must
 * hold the keyboard before a key is sent.
 */
#include "UIAlertView.h"
#include "UIButton.h"
#include "UITableView.h"
#include "UiTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Rows : public UITableViewDataSource {
  public:
    // A plain field: a test that changes it must call reloadData() for the table to take up the
    // new count.
    int count = 30;
    int tableViewNumberOfRowsInSection(UITableView&, int) override { return count; }
    std::unique_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t,
                                                                    const IndexPath& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = std::make_unique<UITableViewCell>(UITableViewCellStyle::Default, "Row");
        // Set for new and reused cells alike, since a reused cell was filled for another row.
        // Titles count from 1, so row 0 is "Tone 1".
        cell->setText("Tone " + std::to_string(ip.row + 1));
        // Row 1 gets a real control and row 2 a mere mark, so the tests can tell that the button
        // is exposed as a child of its row and the mark is not.
        if (ip.row == 1) {
            auto* record = new UIButton;
            record->setAccessibleName("Record over Tone 2");
            record->resize(30, 30);
            cell->setAccessoryView(record);
        } else if (ip.row == 2) {
            cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        }
        return cell;
    }
};

class TableAccessibility : public ::testing::Test {
  protected:
    void SetUp() override {
        UiTest::application();
        screen.resize(320, 400);
        table = new UITableView(&screen);
        table->resize(320, 400);
        table->setDataSource(&rows);
        screen.show();
        screen.activateWindow();
        // The key test needs an active window, because a widget in an inactive one does not get
        // the keyboard focus.
        UiTest::waitUntil([&] { return screen.isActiveWindow(); });
        UiTest::processEvents();
    }
    QAccessibleInterface* list() const { return QAccessible::queryAccessibleInterface(table); }

    // Declared before the screen so that it is destroyed after it: the screen deletes the table,
    // its child, while the data source still exists.
    Rows rows;
    QWidget screen;
    UITableView* table = nullptr;
};

TEST_F(TableAccessibility, RowsInViewAreListItemsWithTheirTextPositionAndControl) {
    QAccessibleInterface* iface = list();
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    const int shown = static_cast<int>(table->visibleCells().size());
    // More than three rows in view means that the row with the button, the one with the mark and a
    // plain one are all among those checked.
    ASSERT_GT(shown, 3);
    ASSERT_EQ(iface->childCount(), shown);
    for (int i = 0; i < shown; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* row = iface->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name).toStdString(), "Tone " + std::to_string(i + 1));
        // The position is counted over the whole table, not over the rows in view: i = 0 reads "1
        // of 30" however few rows fit.
        EXPECT_EQ(row->text(QAccessible::Description).toStdString(),
                  std::to_string(i + 1) + " of 30");
        EXPECT_EQ(row->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(row), i);
        EXPECT_EQ(row->childCount(), i == 1 ? 1 : 0) << "only a button is a control of its own";
    }
    QAccessibleInterface* record = iface->child(1)->child(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->role(), QAccessible::Button);
    EXPECT_EQ(record->text(QAccessible::Name), "Record over Tone 2");
}

TEST_F(TableAccessibility, NoChildPastTheRowsShownEvenWhenTheScrollBarGoes) {
    // A reader counts the children, then asks for each; the screen may leave in between.
    ASSERT_TRUE(table->verticalScrollBar()->isVisible());
    const int counted = list()->childCount();
    screen.hide(); // the screen slid away: its scroll bar is no longer visible
    ASSERT_EQ(list()->childCount(), counted) << "the rows are still the table's";
    for (int i = 0; i < counted; ++i)
        EXPECT_NE(list()->child(i), nullptr) << i;
    // The indexes just outside the range, at both ends, must give null and not a row.
    for (int i : {-1, counted, counted + 1})
        EXPECT_EQ(list()->child(i), nullptr) << i;
    rows.count = 2; // fewer rows than before, with no scroll bar at all
    table->reloadData();
    EXPECT_EQ(list()->childCount(), 2);
    // Asks again for the indexes that were good before the reload, and one more, as a reader with
    // an old count would.
    for (int i = 2; i <= counted; ++i)
        EXPECT_EQ(list()->child(i), nullptr) << i;
}

TEST_F(TableAccessibility, PressingARowDoesWhatATapDoes) {
    std::vector<IndexPath> tapped;
    QObject::connect(table, &UITableView::rowTapped, [&](IndexPath ip) { tapped.push_back(ip); });
    QAccessibleInterface* row = list()->child(3);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->actionInterface(), nullptr);
    // The press goes through the accessible action alone, with no mouse event. The tap may be
    // reported later, hence the wait.
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(UiTest::waitUntil([&] { return !tapped.empty(); }));
    EXPECT_EQ(tapped.front(), (IndexPath{0, 3}));
}

} // namespace

namespace {

// Keeps clicks and dismissals apart, because an alert can be dismissed by Escape without any
// button counting as clicked.
class Answers : public UIAlertViewDelegate {
  public:
    std::vector<int> clicked, dismissed;
    void alertViewClickedButtonAtIndex(UIAlertView&, int i) override { clicked.push_back(i); }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, int i) override {
        dismissed.push_back(i);
    }
};

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* target = QApplication::focusWidget();
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_NE(target, nullptr) << "nothing has the keyboard";
    QTest::keyClick(target, key, modifiers);
}

} // namespace

TEST_F(TableAccessibility, KeysMoveTheCurrentRowActivateItAndReachItsButton) {
    std::vector<IndexPath> tapped;
    QObject::connect(table, &UITableView::rowTapped, [&](IndexPath ip) { tapped.push_back(ip); });
    table->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(UiTest::waitUntil([&] { return table->hasFocus(); }));
    EXPECT_FALSE(table->currentRow()) << "no row is chosen before a key is pressed";
    struct Step {
        Qt::Key key;
        // The row expected after the key, or -1 where it depends on the row before: a page key
        // must then move by more than one row and Up by exactly one.
        int row;
    };
    for (const Step& step : {Step{Qt::Key_Down, 0}, Step{Qt::Key_Down, 1}, Step{Qt::Key_Up, 0},
                             Step{Qt::Key_End, 29}, Step{Qt::Key_PageUp, -1}, Step{Qt::Key_Home, 0},
                             Step{Qt::Key_PageDown, -1}, Step{Qt::Key_Up, -1}}) {
        // Stands at -1 until the first key. That first Down leads to row 0, not row 1.
        const int before = table->currentRow() ? table->currentRow()->row : -1;
        pressKey(step.key);
        ASSERT_TRUE(table->currentRow());
        const int now = table->currentRow()->row;
        if (step.row >= 0)
            EXPECT_EQ(now, step.row) << "key " << step.key;
        else if (step.key == Qt::Key_PageUp)
            EXPECT_LT(now, before - 1);
        else if (step.key == Qt::Key_PageDown)
            EXPECT_GT(now, before + 1);
        else
            EXPECT_EQ(now, before - 1);
        // The current row is in view and framed.
        UITableViewCell* cell = table->cellForRowAtIndexPath(*table->currentRow());
        ASSERT_NE(cell, nullptr) << "the current row is out of view";
        EXPECT_TRUE(cell->isCurrent());
    }
    pressKey(Qt::Key_Home);
    pressKey(Qt::Key_Down); // row 1: the one with a button
    pressKey(Qt::Key_Return);
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped.back(), (IndexPath{0, 1}));
    // Space activates the row as Return does, so the count goes from one to two.
    pressKey(Qt::Key_Space);
    EXPECT_EQ(tapped.size(), 2u);

    // Right hands the focus to the row's button and Left gives it back to the table. Tab is then
    // tried from the table again.
    pressKey(Qt::Key_Right);
    QWidget* record = table->cellForRowAtIndexPath({0, 1})->accessoryView();
    EXPECT_EQ(QApplication::focusWidget(), record);
    pressKey(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), table);
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), record) << "Tab from the row goes to its button";
}

TEST(AlertKeys, EscapeIsTheCancelButtonOrNothingAndReturnTheDefaultOne) {
    UiTest::application();
    struct Case {
        const char* what;
        std::string cancel;
        std::vector<std::string> others;
        // -1 is passed on to the alert and means that Escape answers with no button; -2 is this
        // test's own mark for not calling the setter.
        int escapeIndex; // as set; -2 leaves the default
        Qt::Key key;
        std::vector<int> clicked;
    };
    const std::vector<Case> cases = {
        {"OK alert, Escape", "OK", {}, -2, Qt::Key_Escape, {0}},
        {"OK alert, Return", "OK", {}, -2, Qt::Key_Return, {0}},
        {"Change/Send, Escape leaves it", "Change", {"Send"}, -1, Qt::Key_Escape, {}},
        {"Change/Send, Return sends", "Change", {"Send"}, -1, Qt::Key_Return, {1}},
        {"Cancel/Retry, Escape cancels", "Cancel", {"Try Again"}, -2, Qt::Key_Escape, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answers answers;
        // Turns null when the alert deletes itself, which the last check of the loop relies on.
        QPointer<UIAlertView> alert =
            UIAlertView::create("", "Send tone to: a@b.c?", c.cancel, c.others);
        if (c.escapeIndex != -2)
            alert->setEscapeButtonIndex(c.escapeIndex);
        alert->setDelegate(&answers);
        alert->show();
        UiTest::processEvents();
        QAccessibleInterface* dialog =
            QAccessible::queryAccessibleInterface(alert->overlayWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->role(), QAccessible::AlertMessage);
        EXPECT_EQ(dialog->text(QAccessible::Description), "Send tone to: a@b.c?");
        // The default button holds the focus from the start. With "Change" and "Send" that is
        // button 1, so Return clicks "Send".
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr) << "the alert takes the keyboard";
        EXPECT_EQ(focused->text().toStdString(),
                  alert->buttonTitleAtIndex(alert->defaultButtonIndex()));
        pressKey(c.key);
        UiTest::processEvents();
        EXPECT_EQ(answers.clicked, c.clicked);
        // Holds for the case with no click too: Escape with index -1 still closes the alert and
        // reports it once.
        EXPECT_EQ(answers.dismissed.size(), 1u);
        EXPECT_TRUE(alert.isNull()) << "an answered alert goes";
    }
}
