#include "UIButton.h"
#include "UITableView.h"
#include "UiTestSupport.h"

#include <QAccessible>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <string>

namespace {

class Rows : public UITableViewDataSource {
  public:
    int count = 30;
    int tableViewNumberOfRowsInSection(UITableView&, int) override { return count; }
    std::unique_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t,
                                                                    const IndexPath& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = std::make_unique<UITableViewCell>(UITableViewCellStyle::Default, "Row");
        cell->setText("Tone " + std::to_string(ip.row + 1));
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
        UiTest::processEvents();
    }
    QAccessibleInterface* list() const { return QAccessible::queryAccessibleInterface(table); }

    Rows rows;
    QWidget screen;
    UITableView* table = nullptr;
};

TEST_F(TableAccessibility, RowsInViewAreListItemsWithTheirTextPositionAndControl) {
    QAccessibleInterface* iface = list();
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    const int shown = static_cast<int>(table->visibleCells().size());
    ASSERT_GT(shown, 3);
    ASSERT_EQ(iface->childCount(), shown);
    for (int i = 0; i < shown; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* row = iface->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name).toStdString(), "Tone " + std::to_string(i + 1));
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
    for (int i : {-1, counted, counted + 1})
        EXPECT_EQ(list()->child(i), nullptr) << i;
    rows.count = 2; // fewer rows than before, with no scroll bar at all
    table->reloadData();
    EXPECT_EQ(list()->childCount(), 2);
    for (int i = 2; i <= counted; ++i)
        EXPECT_EQ(list()->child(i), nullptr) << i;
}

TEST_F(TableAccessibility, PressingARowDoesWhatATapDoes) {
    std::vector<IndexPath> tapped;
    QObject::connect(table, &UITableView::rowTapped, [&](IndexPath ip) { tapped.push_back(ip); });
    QAccessibleInterface* row = list()->child(3);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->actionInterface(), nullptr);
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(UiTest::waitUntil([&] { return !tapped.empty(); }));
    EXPECT_EQ(tapped.front(), (IndexPath{0, 3}));
}

} // namespace
