#pragma once

// The set-up the catalogue screen tests share: a Qt application on the offscreen platform, a
// content server on loopback, every directory in a fresh temporary folder, the audio on the
// virtual device, and helpers that drive the screens as a user would.

#include "CatalogueServer.h"
#include "ReadFile.h"

#include "ListViewController.h"
#include "Properties.h"
#include "QuillorasAppDelegate.h"

#include "ABAddressBook.h"
#include "AudioDevice.h"
#include "Directories.h"
#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UITableView.h"
#include "UIView.h"
#include "UIWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

inline QApplication& screensApplication() {
    static int argc = 1;
    static char name[] = "screens_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        UIApplication::setUp(*a);
        return a;
    }();
    return *app;
}

/// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/// Lets queued work (appearance callbacks, posted tasks) run.
inline void settle(int ms = 50) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// A tap on a row of a table, as a finger would make it: the row is scrolled into view first.
inline void tapRow(UITableView& table, const IndexPath& indexPath) {
    table.scrollToRowAtIndexPath(indexPath, UITableViewScrollPosition::Middle, false);
    settle(10);
    const QRect rect = table.rectForRowAtIndexPath(indexPath);
    const QPoint at(rect.center().x(), rect.center().y() - table.contentOffset());
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
}

inline QPointer<UIAlertView> topAlert() {
    auto alerts = UIAlertView::visibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
}

inline QPointer<UIActionSheet> topSheet() {
    auto sheets = UIActionSheet::visibleActionSheets();
    return sheets.empty() ? nullptr : sheets.back();
}

class ScreensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        screensApplication();
        char pattern[] = "/tmp/quilloras-screens-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* sub : {"documents", "temporary", "pictures", "contacts"})
            std::filesystem::create_directories(root_ / sub);
        Directories::redirect(root_ / "documents", root_ / "temporary", root_ / "pictures");
        ABAddressBook::redirectContactsDirectory(root_ / "contacts");
        Properties::resetSharedInstance();
        Properties::sharedInstance().updatePropertiesFrom({{"104", server_.baseUrl()}});
        UIView::setAnimationsEnabled(false);
        device_ = &AudioDeviceBackend::useVirtual();
    }

    void TearDown() override {
        // Answer whatever is still on screen, so nothing outlives the test.
        for (auto& alert : UIAlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        for (auto& sheet : UIActionSheet::visibleActionSheets())
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        settle(20);
        delegate_.reset();
        window_.reset();
        settle(20);
        Properties::resetSharedInstance();
        ABAddressBook::redirectContactsDirectory(std::nullopt);
        Directories::reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    /// Starts the application as the platform would: a window and the delegate's launch.
    /// Returns once the start-up exchange is over and the first screen has appeared.
    QuillorasAppDelegate& launch() {
        window_ = std::make_unique<UIWindow>();
        delegate_ = std::make_shared<QuillorasAppDelegate>(window_.get());
        delegate_->setTerminate([this](int status) { exitStatus_ = status; });
        delegate_->applicationDidFinishLaunching();
        settle();
        return *delegate_;
    }

    UINavigationController& nav() { return *delegate_->navController(); }

    template <class T> T* top() { return dynamic_cast<T*>(nav().topViewController()); }

    /// Waits until the top screen is of type T and has appeared (its work is done then).
    template <class T> T* waitForTop() {
        const bool ok =
            waitUntil([this] { return top<T>() != nullptr && !nav().isInTransition(); });
        if (!ok)
            ADD_FAILURE() << "the expected screen did not come on top";
        settle();
        return top<T>();
    }

    /// Taps row `row` of the root list and waits for the screen it pushes.
    template <class T = ListViewController> T* openRootRow(int row = 0) {
        auto* root = waitForTop<ListViewController>();
        if (!root)
            return nullptr;
        tapRow(*root->uiTableView(), {0, row});
        waitUntil([this] { return nav().viewControllers().size() == 2; });
        return waitForTop<T>();
    }

    std::filesystem::path root_;
    CatalogueServer server_;
    VirtualAudioDevice* device_ = nullptr;
    std::unique_ptr<UIWindow> window_;
    std::shared_ptr<QuillorasAppDelegate> delegate_;
    std::optional<int> exitStatus_;
};
