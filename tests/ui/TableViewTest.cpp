/*
 * Drives a table through a scripted data source and delegate, then compares what it asked, built
 * and reported with what a user would see. The fixture hooks one recorder up as both roles and
 * shows the table, which loads it for the first time. A test then usually edits the recorder,
 * calls reloadData so that the table asks again, and acts through the UiTest helpers. Results come
 * back along two paths: geometry and cells from the table, taps and cell counts from the recorder.
 * The last test needs no table and fills a single cell through its abstract interface.
 */
#include "UIControl.h"
#include "UITableView.h"
#include "UiTestSupport.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

/// A data source and delegate that records what the table asks.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
  public:
    // One entry per section, holding its row count. The default of one section with five rows is
    // what the table loads in SetUp.
    std::vector<int> counts{5};
    // Holds just the rows with a height of their own; a row missing here gets the default of the
    // delegate's base class.
    std::map<IndexPath, double> heights;
    int cellsMade = 0;
    int cellsReused = 0;
    std::vector<IndexPath> asked;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> accessoryTaps;
    std::vector<IndexPath> buttonTaps;
    // Both button flags are read while a cell is being filled, so a change shows only after the
    // next reloadData.
    bool detailButtons = false;
    bool ownButtons = false;

    int numberOfSectionsInTableView(UITableView&) override {
        return static_cast<int>(counts.size());
    }
    // The index is not checked, so this relies on the table asking for sections below
    // counts.size().
    int tableViewNumberOfRowsInSection(UITableView&, int s) override { return counts[s]; }
    std::unique_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t,
                                                                    const IndexPath& ip) override {
        asked.push_back(ip);
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        if (cell) {
            ++cellsReused;
            EXPECT_EQ(cell->text(), "") << "a reused cell comes back cleared";
        } else {
            ++cellsMade;
            // The identifier has to equal the one passed to dequeueReusableCellWithIdentifier
            // above, or no cell would ever be found for reuse.
            cell = std::make_unique<UITableViewCell>(UITableViewCellStyle::Default, "Row");
        }
        cell->setText(std::to_string(ip.section) + ":" + std::to_string(ip.row));
        if (detailButtons)
            cell->setAccessoryType(UITableViewCellAccessoryType::DetailDisclosureButton);
        if (ownButtons) {
            auto* button = new UIControl;
            button->resize(40, 30);
            // The index path is captured by value, so a later tap reports the row this button was
            // made for.
            QObject::connect(button, &UIControl::touchUpInside,
                             [this, ip] { buttonTaps.push_back(ip); });
            cell->setAccessoryView(button);
        }
        return cell;
    }
    double tableViewHeightForRowAtIndexPath(UITableView& t, const IndexPath& ip) override {
        auto it = heights.find(ip);
        return it == heights.end() ? UITableViewDelegate::tableViewHeightForRowAtIndexPath(t, ip)
                                   : it->second;
    }
    void tableViewDidSelectRowAtIndexPath(UITableView&, const IndexPath& ip) override {
        selected.push_back(ip);
    }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(UITableView&,
                                                           const IndexPath& ip) override {
        accessoryTaps.push_back(ip);
    }
};

class TableViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UiTest::application();
        table.resize(320, 400);
        table.setDataSource(&rows);
        table.setDelegate(&rows);
        table.show();
    }
    // Declared before the table, so it is destroyed after it: the table holds pointers to rows as
    // data source and delegate.
    Rows rows;
    UITableView table;
};

TEST_F(TableViewTest, LoadsItselfWhenFirstShown) {
    EXPECT_EQ(table.numberOfRowsInSection(0), 5);
    EXPECT_EQ(UiTest::rowText(table, {0, 4}), "0:4");
}

TEST_F(TableViewTest, AsksForSectionsRowsAndHeightsAndShowsCellsInOrder) {
    rows.counts = {2, 1};
    rows.heights = {{{0, 1}, 55.0}, {{1, 0}, 85.0}};
    table.reloadData();
    EXPECT_EQ(table.numberOfSections(), 2);
    EXPECT_EQ(table.numberOfRowsInSection(1), 1);
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}), QRect(0, 0, table.viewport()->width(), 44));
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 1}).height(), 55);
    // Row 0:0 has no entry and takes the default 44, row 0:1 takes 55, so section 1 starts at 99
    // with no gap between sections.
    EXPECT_EQ(table.rectForRowAtIndexPath({1, 0}).top(), 44 + 55);
    EXPECT_EQ(table.rectForRowAtIndexPath({1, 0}).height(), 85);
    EXPECT_EQ(table.contentHeight(), 44 + 55 + 85);
    EXPECT_EQ(UiTest::rowText(table, {1, 0}), "1:0");
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->geometry().top(), 44);
}

TEST_F(TableViewTest, BuildsOnlyVisibleCellsAndReusesThemWhileScrolling) {
    rows.counts = {10000};
    const long liveBefore = UITableViewCell::liveCount();
    table.reloadData();
    const int visible = static_cast<int>(table.visibleCells().size());
    // Rounds up: 400 / 44 is a little over 9, and 443 / 44 gives 10, counting the row cut off at
    // the bottom edge.
    EXPECT_EQ(visible, (400 + 43) / 44); // 400 points of 44-point rows
    // Each step of 150 points passes more than three rows, so about 200 rows come into view over
    // the 59 steps, far more than the cells allowed below.
    for (int y = 0; y < 44 * 200; y += 150)
        table.setContentOffset(y);
    table.reloadData();
    // One more than at offset 0, because an unaligned offset can cut a row at both edges. At 2550
    // the view spans 2550 to 2949 and touches rows 57 to 67, which is 11. The count also includes
    // the cells made when the fixture first showed the table.
    EXPECT_LE(rows.cellsMade, visible + 1);
    EXPECT_GT(rows.cellsReused, 100);
    EXPECT_LE(UITableViewCell::liveCount() - liveBefore, visible + 1);
    // Every cell ever made is still held by the table, so none was thrown away and replaced.
    EXPECT_EQ(table.cellCount(), static_cast<std::size_t>(rows.cellsMade));
}

TEST_F(TableViewTest, TapSelectsTheRowUnderTheFinger) {
    rows.counts = {30};
    table.reloadData();
    ASSERT_TRUE(UiTest::tapRow(table, {0, 2}));
    ASSERT_TRUE(UiTest::tapRow(table, {0, 25})); // scrolled into view first
    EXPECT_EQ(rows.selected, (std::vector<IndexPath>{{0, 2}, {0, 25}}));
    // Rows run from 0 to 29, so 30 is one past the end and tapRow refuses it before sending a
    // click.
    EXPECT_FALSE(UiTest::tapRow(table, {0, 30}));
}

TEST_F(TableViewTest, DetailButtonReportsAccessoryTapNotSelection) {
    rows.counts = {3};
    rows.detailButtons = true;
    table.reloadData();
    ASSERT_TRUE(UiTest::tapAccessory(table, {0, 1}));
    EXPECT_EQ(rows.accessoryTaps, (std::vector<IndexPath>{{0, 1}}));
    EXPECT_TRUE(rows.selected.empty());
}

TEST_F(TableViewTest, OwnAccessoryButtonGetsTheTapAndPictureAccessorySelectsTheRow) {
    rows.counts = {3};
    rows.ownButtons = true;
    table.reloadData();
    ASSERT_TRUE(UiTest::tapAccessory(table, {0, 2}));
    EXPECT_EQ(rows.buttonTaps, (std::vector<IndexPath>{{0, 2}}));
    EXPECT_TRUE(rows.selected.empty());

    rows.ownButtons = false;
    table.reloadData();
    // Set on the cell after the reload, since a reload fills cells afresh and this recorder adds
    // no picture.
    table.cellForRowAtIndexPath({0, 0})->setAccessoryImageNamed("arrow.png");
    ASSERT_TRUE(UiTest::tapAccessory(table, {0, 0}));
    EXPECT_EQ(rows.selected, (std::vector<IndexPath>{{0, 0}}));
}

TEST_F(TableViewTest, ScrollToRowInTheMiddle) {
    rows.counts = {100};
    table.reloadData();
    table.scrollToRowAtIndexPath({0, 50}, UITableViewScrollPosition::Middle, true);
    // The scroll asks for animation, but animations are off in test programs, so running the loop
    // is enough before reading the offset.
    UiTest::processEvents();
    const QRect r = table.rectForRowAtIndexPath({0, 50});
    // With a 400-point viewport, row 50 starts at 2200 and the offset is 2200 + 22 - 200 = 2022.
    EXPECT_EQ(table.contentOffset(), r.top() + r.height() / 2 - table.viewport()->height() / 2);
    // Rows near the ends scroll as far as the content allows; missing rows are ignored.
    table.scrollToRowAtIndexPath({0, 0}, UITableViewScrollPosition::Middle, false);
    // Centring row 0 would need 22 - 200 = -178, which is held at 0. Row 99 below is held at the
    // other end: 4178 becomes 4400 - 400 = 4000.
    EXPECT_EQ(table.contentOffset(), 0);
    table.scrollToRowAtIndexPath({0, -3}, UITableViewScrollPosition::Middle, false);
    table.scrollToRowAtIndexPath({0, 99}, UITableViewScrollPosition::Middle, false);
    EXPECT_EQ(table.contentOffset(), table.contentHeight() - table.viewport()->height());
}

TEST_F(TableViewTest, ReloadPicksUpAppendedRowsAndSelectionStyleNoneNeverHighlights) {
    rows.counts = {2};
    table.reloadData();
    rows.counts = {4};
    table.reloadData();
    EXPECT_EQ(table.numberOfRowsInSection(0), 4);
    EXPECT_EQ(UiTest::rowText(table, {0, 3}), "0:3");

    UITableViewCell* cell = table.cellForRowAtIndexPath({0, 0});
    // The style has to be in place before the highlight is requested, as it is what makes the cell
    // refuse it.
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    cell->setHighlighted(true);
    EXPECT_FALSE(cell->isHighlighted());
}

TEST(TableViewCell, FillsTextImagesAndAccessoryThroughTheAbstractCell) {
    UiTest::application();
    UITableViewCell cell(UITableViewCellStyle::Default, "MainCell:");
    // Texts and pictures go in through the base class, while the results are read from the
    // concrete cell, which shows that the two are connected.
    TableViewCell& abstract = cell;
    abstract.setText("Ringtones");
    abstract.setRowImageNamed("playSide.png");
    abstract.setAccessoryImageNamed("arrow.png");
    EXPECT_EQ(abstract.reuseIdentifier(), "MainCell:");
    EXPECT_EQ(abstract.text(), "Ringtones");
    EXPECT_FALSE(cell.image().isNull());
    ASSERT_NE(cell.accessoryView(), nullptr);

    const std::uint8_t garbage[] = {1, 2, 3, 4};
    // The cell already has a picture here, so a null image afterwards proves that the old one was
    // removed as well.
    abstract.setRowImageData(garbage);
    EXPECT_TRUE(cell.image().isNull()) << "bytes that do not decode leave no image";
    abstract.clearAccessory();
    EXPECT_EQ(cell.accessoryView(), nullptr);
}

} // namespace
