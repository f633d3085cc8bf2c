/*
 * Drives a navigation stack, its bar, modal screens and an alert inside a real UIWindow, and
 * compares the callbacks that ran with the expected ones. Screens append to one shared journal, so
 * a single vector shows the order across several of them. The fixture begins with a root screen
 * already on show; a test then pushes, pops or presents, runs UiTest::processEvents() and looks at
 * the journal or the widgets. The queue has to be run before such checks, because the "did"
 * callbacks and the final release of a popped screen come from the event loop and not from the
 * call itself.
 */
#include "UIAlertView.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIWindow.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Destructors write here too, so entries from one test's teardown are still present when the next
// begins; SetUp clears them.
std::vector<std::string> journal;

class Screen : public UIViewController {
  public:
    // The title is taken from name_ because the parameter has already been moved from. The bar
    // tests rely on title and name being equal.
    explicit Screen(std::string name) : name_(std::move(name)) { setTitle(name_); }
    // Puts the end of a screen's life in the journal, so a test can tell a screen that was freed
    // from one that something still owns.
    ~Screen() override { journal.push_back(name_ + " destroyed"); }
    void viewDidLoad() override { journal.push_back(name_ + " didLoad"); }
    void viewWillAppear(bool) override { journal.push_back(name_ + " willAppear"); }
    void viewDidAppear(bool) override {
        journal.push_back(name_ + " didAppear");
        // Runs after the entry is written, so whatever the hook triggers is journalled after
        // didAppear.
        if (onAppear)
            onAppear();
    }
    void viewWillDisappear(bool) override { journal.push_back(name_ + " willDisappear"); }
    void viewDidDisappear(bool) override { journal.push_back(name_ + " didDisappear"); }
    std::function<void()> onAppear;

  private:
    std::string name_;
};

class NavigationTest : public ::testing::Test {
  protected:
    // The journal is emptied before the root exists, so a test starts with the root's own three
    // entries: didLoad, willAppear and didAppear. The last of them needs the processEvents() at
    // the end.
    void SetUp() override {
        UiTest::application();
        journal.clear();
        root = std::make_shared<Screen>("root");
        nav = UINavigationController::create(root);
        window = std::make_unique<UIWindow>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        UiTest::processEvents();
    }
    // Releases the window before the controller and root it shows, then runs the queue so that
    // work they left behind is done here and not during the next test.
    void TearDown() override {
        window.reset();
        nav.reset();
        root.reset();
        UiTest::processEvents();
    }
    std::shared_ptr<Screen> root;
    std::shared_ptr<UINavigationController> nav;
    std::unique_ptr<UIWindow> window;
};

TEST_F(NavigationTest, PushAndPopTellEachScreenInOrderAndDidAppearComesFromTheLoop) {
    EXPECT_EQ(journal,
              (std::vector<std::string>{"root didLoad", "root willAppear", "root didAppear"}));
    journal.clear();
    auto list = std::make_shared<Screen>("list");
    nav->pushViewController(list, true);
    // A pushed screen hears willAppear before didLoad, whereas the root's view was loaded first.
    // Both orders are pinned by this test.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"root willDisappear", "list willAppear", "list didLoad"}))
        << "nothing 'did' inside the call";
    UiTest::processEvents();
    EXPECT_EQ(journal.back(), "list didAppear");
    EXPECT_EQ(nav->topViewController(), list.get());
    EXPECT_EQ(list->navigationController(), nav.get());

    journal.clear();
    // Gives up the test's own reference, so that after the pop the screen's life depends on popped
    // and on what the controller still has queued.
    list.reset();
    auto popped = nav->popViewControllerAnimated(true);
    ASSERT_NE(popped, nullptr);
    // This does not destroy the screen at once: "list destroyed" is expected last, after both
    // "did" entries, so the screen has to outlive its own didDisappear.
    popped.reset();
    UiTest::processEvents();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"list willDisappear", "root willAppear",
                                        "list didDisappear", "root didAppear", "list destroyed"}));
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "the root stays";
}

TEST_F(NavigationTest, AScreenMayPopItselfFromItsOwnCallback) {
    auto failing = std::make_shared<Screen>("failing");
    Screen* raw = failing.get();
    // The hook captures a raw pointer because a shared_ptr stored in onAppear would make the
    // screen own itself, and "failing destroyed" would never be written.
    failing->onAppear = [raw] { raw->navigationController()->popViewControllerAnimated(true); };
    // Moving the pointer leaves the test without a reference, so the pop happens inside
    // viewDidAppear with no help from here in keeping the screen alive until that method returns.
    nav->pushViewController(std::move(failing), true);
    UiTest::processEvents();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(journal.back(), "failing destroyed");
}

TEST_F(NavigationTest, PopToRootLeavesOnlyTheRoot) {
    // The three pushes follow each other without running the queue, so the pop to root is also
    // tested after overlapping transitions.
    nav->pushViewController(std::make_shared<Screen>("a"), true);
    nav->pushViewController(std::make_shared<Screen>("b"), true);
    nav->pushViewController(std::make_shared<Screen>("c"), false);
    UiTest::processEvents();
    journal.clear();
    auto popped = nav->popToRootViewControllerAnimated(true);
    EXPECT_EQ(popped.size(), 3u);
    popped.clear();
    UiTest::processEvents();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController(), root.get());
    // Counts are used instead of a full list: however many screens are removed at once, the root
    // must appear exactly once and the top screen disappear exactly once.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "root didAppear"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "c didDisappear"), 1);
}

TEST_F(NavigationTest, BarShowsTitleBackAndDoneButtonsThatCanBeDisabled) {
    UINavigationBar& bar = nav->navigationBar();
    EXPECT_EQ(bar.titleLabel()->text(), "root");
    EXPECT_FALSE(bar.backButton()->isVisible());

    auto preview = std::make_shared<Screen>("Preview");
    int saves = 0;
    preview->navigationItem().setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        "Save", UIBarButtonItemStyle::Done, [&](UIBarButtonItem&) { ++saves; }));
    nav->pushViewController(preview, true);
    UiTest::processEvents();
    EXPECT_EQ(bar.titleLabel()->text(), "Preview");
    EXPECT_TRUE(bar.backButton()->isVisible());
    EXPECT_EQ(bar.backButton()->text(), "root");
    EXPECT_EQ(bar.rightButton()->text(), "Save");
    EXPECT_TRUE(bar.rightButton()->property("done").toBool());
    EXPECT_TRUE(UiTest::tapRightBarButton(*nav));
    EXPECT_EQ(saves, 1);

    // Disabled while a sheet is up, and the back button hidden.
    preview->navigationItem().rightBarButtonItem()->setEnabled(false);
    // The back button is controlled by the item of the screen being left, here preview, although
    // its text is the title of the screen below, "root".
    preview->navigationItem().backBarButtonItem()->setEnabled(false);
    // A tap on a disabled button has to report false and leave saves at 1, so the action did not
    // run.
    EXPECT_FALSE(UiTest::tapRightBarButton(*nav));
    EXPECT_FALSE(UiTest::tapBackButton(*nav));
    EXPECT_EQ(saves, 1);
    preview->navigationItem().setHidesBackButton(true);
    EXPECT_FALSE(bar.backButton()->isVisible());
    preview->navigationItem().setHidesBackButton(false);
    preview->navigationItem().backBarButtonItem()->setEnabled(true);
    preview->navigationItem().rightBarButtonItem()->setEnabled(true);
    EXPECT_TRUE(UiTest::tapBackButton(*nav));
    UiTest::processEvents();
    EXPECT_EQ(nav->topViewController(), root.get());
}

TEST_F(NavigationTest, HiddenBarGivesTheScreenTheWholeWindow) {
    nav->setNavigationBarHidden(true, false);
    UiTest::processEvents();
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // Maps the view's own origin into window coordinates. Without the bar it is (0, 0) at full
    // height; with the bar the view starts kHeight of the bar lower and is shorter by the same
    // amount.
    EXPECT_EQ(root->view()->mapTo(window.get(), QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(root->view()->height(), UIWindow::kHeight);
    nav->setNavigationBarHidden(false, true);
    UiTest::processEvents();
    EXPECT_EQ(root->view()->mapTo(window.get(), QPoint(0, 0)), QPoint(0, UINavigationBar::kHeight));
    EXPECT_EQ(root->view()->height(), UIWindow::kHeight - UINavigationBar::kHeight);
}

TEST_F(NavigationTest, ModalScreenCoversTheWindowUntilDismissed) {
    auto picker = std::make_shared<Screen>("picker");
    // Observes the screen without owning it, so the last check can show that dismissing released
    // it. That only works because picker is reset before the dismissal.
    std::weak_ptr<Screen> watch = picker;
    root->presentModalViewController(picker, true);
    UiTest::processEvents();
    EXPECT_EQ(root->modalViewController(), picker.get());
    // The view is a direct child of the window, not of the root's view, which lets it cover the
    // navigation bar as well.
    EXPECT_EQ(picker->view()->parentWidget(), window.get());
    EXPECT_EQ(picker->view()->geometry(), window->rect());
    // The picker was presented and never pushed, yet it reports the navigation controller of the
    // screen that presented it.
    EXPECT_EQ(picker->navigationController(), nav.get());
    EXPECT_FALSE(nav->view()->isVisible()) << "what it covers is hidden from Tab and readers";
    picker.reset();
    root->dismissModalViewControllerAnimated(true);
    UiTest::processEvents();
    EXPECT_TRUE(nav->view()->isVisible());
    EXPECT_EQ(root->modalViewController(), nullptr);
    EXPECT_TRUE(watch.expired());
}

TEST_F(NavigationTest, AnAlertUpWhenAModalScreenComesStaysAboveItWithTheKeyboardUntilAnswered) {
    auto alert = UIAlertView::create("", "Something went wrong.", "OK");
    alert->show();
    UiTest::processEvents();
    auto picker = std::make_shared<Screen>("picker");
    // Gives the picker something that can take the keyboard. Calling view() here creates the view
    // before it is presented, and that view owns the button as its Qt parent.
    auto* field = new QPushButton("Choose", picker->view());
    root->presentModalViewController(picker, true);
    UiTest::processEvents();

    QWidget* overlay = alert->overlayWidget();
    ASSERT_NE(overlay, nullptr);
    // childAt() gives the deepest visible child at a point, so a match means the overlay is on top
    // there and no inner widget of the alert reaches that corner.
    EXPECT_EQ(window->childAt(10, 10), overlay) << "the screen came up above the alert";
    // Has to stop the test on null, since the failure message below dereferences the focus widget.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(overlay->isAncestorOf(QApplication::focusWidget()))
        << "the keyboard left the alert for "
        << QApplication::focusWidget()->objectName().toStdString();

    ASSERT_TRUE(UiTest::pressAlertButton(0));
    UiTest::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), field) << "then the screen shown has the keyboard";
    root->dismissModalViewControllerAnimated(false);
    UiTest::processEvents();
}

TEST(WindowTest, IsAFixedPortraitWindowOf320By460) {
    // Qt needs its application object before a widget is constructed, and this test has no fixture
    // to see to that.
    UiTest::application();
    UIWindow window;
    EXPECT_EQ(window.size(), QSize(320, 460));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    UIViewController screen;
    EXPECT_TRUE(screen.shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    EXPECT_FALSE(
        screen.shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(
        screen.shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::PortraitUpsideDown));
}

} // namespace
