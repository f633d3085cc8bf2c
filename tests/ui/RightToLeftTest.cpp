// In a language read right to left the window mirrors, as Qt's own layouts do: layouts drawn
// left to right, the navigation bar and the rows are placed from the right; pictures and the
// level meter are drawn as they are (they paint by coordinates).

#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UINib.h"
#include "UITableViewCell.h"
#include "UIView.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::filesystem::path kTestDir = QUILLORAS_UI_TEST_DIR;

// The layout direction belongs to the whole application, so it is set for each case and put back
// in TearDown; otherwise later cases of the same program would start right to left.
class RightToLeft : public ::testing::Test {
  protected:
    void SetUp() override {
        UiTest::application();
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void TearDown() override {
        QApplication::setLayoutDirection(Qt::LeftToRight);
        UiTest::processEvents();
    }
};

class Screen : public UIViewController {
  public:
    explicit Screen(const std::string& title) { setTitle(title); }
};

// Loads the same layout once under each direction and pairs the widgets of the two trees by object
// name.
TEST_F(RightToLeft, ALayoutFileIsMirroredAcrossEachParentAndLeftAsDrawnLeftToRight) {
    const auto path = kTestDir / "layouts/TestView.ui";
    std::unique_ptr<QWidget> mirrored(UINib::loadNibFile(path));
    ASSERT_TRUE(mirrored);
    // The first tree keeps the positions it got when loaded right to left; the checks below read
    // them after this switch, which is there for the second load.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    std::unique_ptr<QWidget> plain(UINib::loadNibFile(path));
    ASSERT_TRUE(plain);
    int compared = 0;
    for (QWidget* w : plain->findChildren<QWidget*>()) {
        // Widgets without a name cannot be paired between the trees, and names starting with qt_
        // belong to Qt's own inner widgets.
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            continue;
        QWidget* m = mirrored->findChild<QWidget*>(w->objectName());
        ASSERT_NE(m, nullptr) << w->objectName().toStdString();
        SCOPED_TRACE(w->objectName().toStdString());
        const int parentWidth = w->parentWidget()->width();
        // The gap at the left becomes the gap at the right, measured in the direct parent: a child
        // at x 10, 200 wide in a parent of 320, moves to 110. Nested widgets are thus checked
        // level by level.
        EXPECT_EQ(m->x(), parentWidth - w->x() - w->width());
        EXPECT_EQ(m->y(), w->y());
        EXPECT_EQ(m->size(), w->size());
        ++compared;
    }
    // Without this the test would pass if the loop had skipped every widget.
    EXPECT_GT(compared, 3);
    // A title at the left of a left-to-right layout (x 10, 200 wide) stands at the right.
    EXPECT_EQ(mirrored->findChild<QWidget*>("playingTitle")->x(), 320 - 10 - 200);
}

TEST_F(RightToLeft, TheBackButtonStandsAtTheRightEndOfTheBarAndTheDoneButtonAtTheLeft) {
    auto root = std::make_shared<Screen>("Main Menu");
    auto nav = UINavigationController::create(root);
    UIWindow window;
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    // The back button needs a screen to go back to, so a second one is pushed over the root.
    auto next = std::make_shared<Screen>("Preview");
    next->navigationItem().setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        "Save", UIBarButtonItemStyle::Done, [](UIBarButtonItem&) {}));
    nav->pushViewController(next, false);
    UiTest::processEvents();
    UINavigationBar& bar = nav->navigationBar();
    const int middle = bar.width() / 2;
    ASSERT_TRUE(bar.backButton()->isVisible());
    EXPECT_GT(bar.backButton()->geometry().left(), middle);
    // QRect::right() is the last pixel inside, left + width - 1. A gap of 5 in a bar 320 wide
    // therefore gives 314, and the button opposite starts at x 5.
    EXPECT_EQ(bar.backButton()->geometry().right(), bar.width() - 1 - 5);
    EXPECT_LT(bar.rightButton()->geometry().right(), middle);
    EXPECT_EQ(bar.rightButton()->x(), 5);
    // The mirrored button must also work where it stands: the tap has to bring the root screen
    // back.
    EXPECT_TRUE(UiTest::tapBackButton(*nav));
    UiTest::processEvents();
    EXPECT_EQ(nav->topViewController(), root.get());
}

TEST_F(RightToLeft, ARowHasItsPictureAtTheRightAndItsAccessoryAtTheLeft) {
    UITableViewCell cell(UITableViewCellStyle::Default, "MainCell:");
    TableViewCell& abstract = cell;
    abstract.setText("Ringtones");
    abstract.setRowImageNamed("playSide.png");
    abstract.setAccessoryImageNamed("arrow.png");
    cell.resize(320, 44);
    cell.show();
    UiTest::processEvents();
    ASSERT_NE(cell.accessoryView(), nullptr);
    QWidget* text = nullptr;
    QWidget* picture = nullptr;
    // The cell's parts are told apart by how they look: a label holding a pixmap is the picture,
    // and another direct child wider than 100 is the text. The accessory is skipped first, since
    // it is a label with a pixmap too.
    for (QWidget* w : cell.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == cell.accessoryView())
            continue;
        auto* label = qobject_cast<QLabel*>(w);
        if (label && !label->pixmap().isNull())
            picture = w;
        else if (w->width() > 100)
            text = w;
    }
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_LT(cell.accessoryView()->geometry().right(), text->geometry().left());
    EXPECT_GT(picture->geometry().left(), text->geometry().right());
    // The picture starts in the last 60 pixels of the row, beyond x 260.
    EXPECT_GT(picture->x(), 320 - 60);

    // The disclosure arrow points to the left, where the row leads; the row's picture is as
    // drawn.
    UITableViewCell plain(UITableViewCellStyle::Default, "MainCell:");
    // A direction set on the widget itself wins over the application's, which is still right to
    // left here. It is set before the accessory image so that the arrow is made for it.
    plain.setLayoutDirection(Qt::LeftToRight);
    static_cast<TableViewCell&>(plain).setAccessoryImageNamed("arrow.png");
    const QImage arrow = qobject_cast<QLabel*>(cell.accessoryView())->pixmap().toImage();
    const QImage plainArrow = qobject_cast<QLabel*>(plain.accessoryView())->pixmap().toImage();
    // An arrow that looked the same both ways would pass the next check without being flipped at
    // all; this rules that out.
    EXPECT_NE(arrow, plainArrow);
    EXPECT_EQ(arrow, plainArrow.mirrored(true, false));
}

} // namespace
