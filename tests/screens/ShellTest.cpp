#include "ScreensTest.h"

#include "CatalogueReplies.h"

#include "ClientSubMenuItem.h"
#include "ListViewController.h"
#include "MainListViewDelegate.h"

#include "LoadingSheet.h"
#include "Log.h"
#include "OperationQueue.h"

#include <QEvent>
#include <QTimer>

#include <atomic>
#include <chrono>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

using namespace replies;

class ShellTest : public ScreensTest {};

TEST_F(ShellTest, WithoutServerTheConnectionAlertNamesTheServerAndOkEndsTheProcessWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Log::setEnabled(true); // for the trace line the dismissal writes
            // Port 1 on loopback: nothing listens, the connection is refused.
            Properties::sharedInstance().updatePropertiesFrom(
                {{"104", "http://user:secret@127.0.0.1:1/q?key=k"}});
            auto window = std::make_unique<UIWindow>();
            auto delegate = std::make_shared<QuillorasAppDelegate>(window.get());
            delegate->applicationDidFinishLaunching();
            auto alert = topAlert();
            if (!alert ||
                alert->message() !=
                    "Couldn't connect to server, status 0\nNo server answers at 127.0.0.1:1.\n\n"
                    "Server: http://127.0.0.1:1/q" ||
                !alert->title().empty() || alert->numberOfButtons() != 2 ||
                alert->buttonTitleAtIndex(0) != "OK" ||
                alert->buttonTitleAtIndex(1) != "Try Again" || !delegate->loadingView())
                std::_Exit(3);
            // The window holds the empty stack, bar hidden.
            if (!delegate->navController()->viewControllers().empty() ||
                !delegate->navController()->isNavigationBarHidden())
                std::_Exit(4);
            QTimer::singleShot(0, [alert] { alert->pressButtonAtIndex(0); });
            // As main does: the loop's exit status is the process's.
            std::_Exit(QApplication::exec());
        },
        ::testing::ExitedWithCode(1), "alertViewCancel called");
}

TEST_F(ShellTest, RootListIsMainMenuWithTheRepliesCommandsInOrder) {
    server_.on(0, initial({{1, "Ringtones", 7},
                           {5, "Help", 0, "<b>help</b>"},
                           {4, "Favourites", 9},
                           {2, "Search", 3}}));
    launch();

    // A fresh install introduces itself and keeps the subscriber id it is given.
    ASSERT_EQ(server_.received(0).size(), 1u);
    EXPECT_TRUE(server_.received(1).empty());
    std::ifstream idFile(root_ / "documents" / "subscriberid");
    std::stringstream id;
    id << idFile.rdbuf();
    EXPECT_EQ(id.str(), "77");

    auto* list = waitForTop<ListViewController>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(nav().viewControllers().size(), 1u);
    EXPECT_EQ(list->title(), "Main Menu");
    auto root = std::dynamic_pointer_cast<ClientSubMenuItem>(list->menuItem());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->subMenu(), delegate_->initialResponse()->rootMenuItems());
    EXPECT_EQ(list->dataArray(), delegate_->initialResponse()->rootMenuItems());
    EXPECT_NE(dynamic_cast<MainListViewDelegate*>(list->listDelegate()), nullptr);
    EXPECT_TRUE(nav().isNavigationBarHidden());
    EXPECT_EQ(list->view()->height(), 460);

    UITableView* table = list->uiTableView();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfSections(), 1);
    ASSERT_EQ(table->numberOfRowsInSection(0), 4);
    const char* texts[] = {"Ringtones", "Help", "Favourites", "Search"};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        UITableViewCell* cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(), texts[row]);
        EXPECT_NE(cell->accessoryView(), nullptr); // the arrow
    }

    // No sheet is left over once the exchange is done.
    delegate_->operationQueue().waitUntilAllOperationsAreFinished();
    settle();
    EXPECT_FALSE(delegate_->loadingView()->isShowing());
    EXPECT_EQ(exitStatus_, std::nullopt);
}

// The window and its loading sheet come up while the start-up request is on the network; the
// root list goes into the window once, when the reply is there.
TEST_F(ShellTest, TheWindowShowsWhileTheStartupRequestIsOnTheNetwork) {
    std::atomic<bool> windowShown{false};
    std::atomic<bool> shownBeforeTheReply{false};
    server_.on(0, [&](const ReceivedRequest&) {
        for (int i = 0; i < 500 && !windowShown; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        shownBeforeTheReply = windowShown.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return initial({{1, "Ringtones", 7}});
    });
    window_ = std::make_unique<UIWindow>();
    struct ShowWatch : QObject {
        std::atomic<bool>& shown;
        explicit ShowWatch(std::atomic<bool>& s) : shown(s) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Show)
                shown = true;
            return false;
        }
    } watch(windowShown);
    window_->installEventFilter(&watch);
    delegate_ = std::make_shared<QuillorasAppDelegate>(window_.get());
    // Looks while the launch waits for the reply.
    std::optional<bool> sheetShowing;
    std::optional<bool> windowEmpty;
    QTimer::singleShot(250, [&] {
        sheetShowing = delegate_->loadingView() && delegate_->loadingView()->isShowing();
        windowEmpty = window_->rootViewController() == nullptr;
    });
    delegate_->applicationDidFinishLaunching();
    window_->removeEventFilter(&watch);

    EXPECT_TRUE(shownBeforeTheReply);
    ASSERT_TRUE(sheetShowing.has_value());
    EXPECT_TRUE(*sheetShowing);
    EXPECT_TRUE(*windowEmpty) << "nothing is built into the window before the reply";
    EXPECT_EQ(window_->rootViewController(), delegate_->navController().get());
    auto* list = waitForTop<ListViewController>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->uiTableView()->numberOfRowsInSection(0), 1);
    EXPECT_TRUE(nav().isNavigationBarHidden());
}

TEST_F(ShellTest, ReturningHandsetSendsTheStartupRequestWithItsId) {
    { std::ofstream(root_ / "documents" / "subscriberid") << "4242"; }
    server_.on(1, initial({{1, "Ringtones", 7}}, "9999"));
    launch();
    ASSERT_EQ(server_.received(1).size(), 1u);
    EXPECT_EQ(server_.received(1)[0].param("subscriberid"), "4242");
    auto* list = waitForTop<ListViewController>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->uiTableView()->numberOfRowsInSection(0), 1);
}

// The start-up alert offers only what can help: "Start Afresh" when the server no longer knows
// the stored id, nothing but "OK" after any other error reply of the server's own.
TEST_F(ShellTest, TheStartupAlertOffersStartAfreshOnlyForAHandsetTheServerDoesNotKnow) {
    struct Row {
        const char* what;
        bool storedId;
        std::string reply;
        std::vector<std::string> buttons;
    };
    const Row rows[] = {
        {"not known, with a stored id",
         true,
         "3|This handset is not known to the server.|",
         {"OK", "Start Afresh"}},
        {"code 3 to a first contact", false, "3|This handset is not known to the server.|", {"OK"}},
        {"another refusal", true, "5|No service for this handset|", {"OK"}},
        {"a bad parameter", true, "2|subscriberid is too long|", {"OK"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(root_ / "documents" / "subscriberid");
        if (row.storedId) {
            std::ofstream(root_ / "documents" / "subscriberid") << "4242";
        }
        Properties::resetSharedInstance();
        Properties::sharedInstance().updatePropertiesFrom({{"104", server_.baseUrl()}});
        server_.on(0, row.reply);
        server_.on(1, row.reply);
        server_.clear();
        launch();
        auto alert = topAlert();
        ASSERT_NE(alert, nullptr);
        std::vector<std::string> buttons;
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            buttons.push_back(alert->buttonTitleAtIndex(i));
        EXPECT_EQ(buttons, row.buttons);
        const bool afresh = buttons.size() == 2;
        EXPECT_EQ(alert->message().find("are gone") != std::string::npos, afresh)
            << alert->message();
        if (!afresh) {
            alert->pressButtonAtIndex(0);
            settle();
            EXPECT_EQ(exitStatus_, 1);
            exitStatus_.reset();
            continue;
        }
        // Start Afresh: the old id goes, the e-mail address stays, and a first contact is made.
        std::ofstream(root_ / "documents" / "emailFile.txt") << "me@example.org";
        Properties::sharedInstance().loadEmailAddress();
        server_.on(0, initial({{1, "Ringtones", 7}}, "5151"));
        server_.clear();
        alert->pressButtonAtIndex(1);
        auto* list = waitForTop<ListViewController>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->title(), "Main Menu");
        ASSERT_EQ(server_.received(0).size(), 1u);
        EXPECT_EQ(server_.received(0)[0].params.count("subscriberid"), 0u);
        std::ifstream idFile(root_ / "documents" / "subscriberid");
        std::stringstream id;
        id << idFile.rdbuf();
        EXPECT_EQ(id.str(), "5151");
        EXPECT_EQ(Properties::sharedInstance().emailAddress(), "me@example.org");
        EXPECT_EQ(exitStatus_, std::nullopt);
        delegate_.reset();
        window_.reset();
        settle(20);
    }
}

TEST_F(ShellTest, AnEmptyRootStillBuildsTheRootList) {
    server_.on(0, initial({}));
    launch();
    auto* list = waitForTop<ListViewController>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->uiTableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(topAlert(), nullptr);
}

TEST_F(ShellTest, LoadingSheetIsReusedAndAShowFollowedByAHideLeavesNone) {
    server_.on(0, initial({}));
    QuillorasAppDelegate& app = launch();
    LoadingSheet* sheet = app.loadingView();
    ASSERT_NE(sheet, nullptr);

    app.showLoading();
    app.showLoading();
    EXPECT_EQ(app.loadingView(), sheet);
    app.operationQueue().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(waitUntil([&] { return sheet->isShowing(); }));
    EXPECT_EQ(sheet->title(), "Loading...");

    app.hideLoading();
    app.hideLoading();
    app.showLoading();
    app.hideLoading();
    app.operationQueue().waitUntilAllOperationsAreFinished();
    settle(100);
    EXPECT_FALSE(sheet->isShowing());
}

TEST_F(ShellTest, TheLoadingSheetShowsWhileARequestHoldsTheUIThread) {
    server_.on(0, initial({{1, "Slow category", 7}}));
    server_.on(4, [](const ReceivedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return tonePage({{"t", "T"}});
    });
    QuillorasAppDelegate& app = launch();
    auto* root = waitForTop<ListViewController>();
    ASSERT_NE(root, nullptr);

    // Timers still run while the UI thread waits for the reply; one of them looks.
    std::optional<bool> showingDuringRequest;
    QTimer::singleShot(300, [&] { showingDuringRequest = app.loadingView()->isShowing(); });
    tapRow(*root->uiTableView(), {0, 0});
    auto* list = waitForTop<ListViewController>();
    ASSERT_NE(list, root);
    ASSERT_TRUE(showingDuringRequest.has_value());
    EXPECT_TRUE(*showingDuringRequest);
    app.operationQueue().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(waitUntil([&] { return !app.loadingView()->isShowing(); }));
}
