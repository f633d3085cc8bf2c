// Takes the screenshots of the README: starts the client in this process against a running
// content server, walks through the screens as a user would and saves the window as PNGs.
//
//   quilloras-screens-look http://127.0.0.1:8642/catalogue docs/screenshots
//
// The documents directory is a fresh temporary one, so the client starts as a new install;
// audio goes to the virtual device.

#include "EMailPromptViewController.h"
#include "FavoriteListViewDelegate.h"
#include "ListViewController.h"
#include "Properties.h"
#include "QuillorasAppDelegate.h"
#include "ShareViewController.h"
#include "UICustomButton.h"

#include "AudioDevice.h"
#include "Directories.h"
#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UITableView.h"
#include "UIWindow.h"
#include "VirtualAudioDevice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

// Runs the event loop for the full time even when nothing is queued, so timers and animations
// advance. It is for steps that offer no condition to wait on.
void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The condition is tested before the clock, so one that already holds returns true without
// handling an event. At the limit the result is false, and callers turn that into a message of
// their own.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Status 1 marks a failed run, against 2 for wrong arguments. std::exit does not unwind main, so
// the clean-up at the end of main does not run after a failure.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "quilloras-screens-look: %s\n", what.c_str());
    std::exit(1);
}

// The walk-through's steps on the running client. Both pointers are borrowed from main, which owns
// the window and the delegate, so no step may run after main resets them.
struct Look {
    UIWindow* window;
    QuillorasAppDelegate* app;
    std::filesystem::path out;

    UINavigationController& nav() { return *app->navController(); }

    // Waits for the type and for the end of the transition, because a pushed list may already be
    // on top while it is still sliding in.
    ListViewController& topList() {
        if (!waitUntil([this] {
                return dynamic_cast<ListViewController*>(nav().topViewController()) &&
                       !nav().isInTransition();
            }))
            fail("no list screen on top");
        spin(600); // the bar and the push animations
        return *dynamic_cast<ListViewController*>(nav().topViewController());
    }

    void tap(UITableView& table, const IndexPath& indexPath) {
        table.scrollToRowAtIndexPath(indexPath, UITableViewScrollPosition::Middle, false);
        spin(50);
        // The row's rectangle is in content coordinates and the click in viewport ones, so the
        // scroll offset is taken off: a row centred at 1200 in a table scrolled by 1000 is clicked
        // at 200. The rectangle and offset are read after the scroll for that reason.
        const QRect rect = table.rectForRowAtIndexPath(indexPath);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          QPoint(rect.center().x(), rect.center().y() - table.contentOffset()));
    }

    /// Opens the entry of the top list whose text is `text`.
    void open(const std::string& text) {
        // The index in the data array serves as the row in section 0, and the first entry with a
        // matching text wins.
        ListViewController& list = topList();
        const auto& items = *list.dataArray();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i]->menuText() == text) {
                // Taken before the tap, so that growth proves a push: from a stack of 2 the wait
                // ends at 3. The new screen may be of any type, as Help opens a text page and not
                // a list.
                const std::size_t depth = nav().viewControllers().size();
                tap(*list.uiTableView(), {0, static_cast<int>(i)});
                if (!waitUntil([&] { return nav().viewControllers().size() > depth; }))
                    fail("\"" + text + "\" opened nothing");
                spin(800);
                return;
            }
        fail("no entry \"" + text + "\"");
    }

    void shoot(const char* name) {
        spin(400);
        const auto path = out / (std::string(name) + ".png");
        if (!window->grab().save(QString::fromStdString(path.string())))
            fail("cannot write " + path.string());
        std::printf("%s\n", path.c_str());
    }

    void backToRoot() {
        nav().popToRootViewControllerAnimated(false);
        spin(600);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quilloras-screens-look BASE_URL OUTPUT_DIR\n");
        return 2;
    }
    // Qt reads the platform when QApplication is constructed, so this has to come first. A value
    // set by the caller is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    UIApplication::setUp(qapp);

    // mkdtemp overwrites the X characters in place, which needs a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/quilloras-look-XXXXXX";
    if (!mkdtemp(pattern))
        fail("no temporary directory");
    const std::filesystem::path root = pattern;
    // The directories and the server address must be in place before the delegate launches, as the
    // start-up exchange already uses that address.
    Directories::redirect(root / "documents", root / "temporary", root / "pictures");
    VirtualAudioDevice& device = AudioDeviceBackend::useVirtual();
    Properties::sharedInstance().updatePropertiesFrom({{"104", argv[1]}});
    std::filesystem::create_directories(argv[2]);

    auto window = std::make_unique<UIWindow>();
    auto app = std::make_shared<QuillorasAppDelegate>(window.get());
    // Turns a request to terminate into a message and status 1.
    app->setTerminate([](int) { fail("the start-up exchange failed"); });
    app->applicationDidFinishLaunching();
    if (!UIAlertView::visibleAlerts().empty())
        fail("alert after launch: " + UIAlertView::visibleAlerts().front()->message());

    Look look{window.get(), app.get(), argv[2]};
    look.topList();
    look.shoot("root-list");

    look.open("Ringtones");
    ListViewController& tones = look.topList();
    look.tap(*tones.uiTableView(), {0, 1});
    spin(900);
    // Let the tone run for a moment on the virtual device so the meter shows its level.
    for (int i = 0; i < 10; ++i) {
        device.pullOutput(1600);
        spin(20);
    }
    look.shoot("tone-category-playback");
    tones.hidePlaybackPressed();
    look.backToRoot();

    look.open("More");
    look.open("Large categories");
    look.open("2,000 pictures");
    ListViewController& pictures = look.topList();
    UITableView& table = *pictures.uiTableView();
    // Section 1 lies below the items of section 0, so its row is brought to the bottom edge with
    // the last pictures above it.
    table.scrollToRowAtIndexPath({1, 0}, UITableViewScrollPosition::Bottom, false);
    look.shoot("picture-category-load-more");
    look.backToRoot();

    look.open("Favourites");
    ListViewController& favourites = look.topList();
    if (favourites.uiTableView()->numberOfRowsInSection(0) == 0)
        fail("the favourites are empty");
    auto* cell = favourites.uiTableView()->cellForRowAtIndexPath({0, 0});
    auto* plus = cell ? qobject_cast<UICustomButton*>(cell->accessoryView()) : nullptr;
    if (!plus)
        fail("no plus button on the first favourite");
    QTest::mouseClick(plus, Qt::LeftButton, {}, QPoint(20, 15));
    spin(600);
    look.shoot("favourites-action-sheet");
    // "Share It" opens the share screen; with no address stored, "Download It" the prompt.
    UIActionSheet::visibleActionSheets().front()->pressButtonAtIndex(1);
    spin(800);
    if (auto* share = dynamic_cast<ShareViewController*>(look.nav().topViewController())) {
        share->toField()->setText(std::string("(555) 123 4567"));
        share->fromField()->setText(std::string("Ann"));
    }
    look.shoot("share-screen");
    look.nav().popViewControllerAnimated(false);
    spin(400);
    // The same button again, so the second sheet refers to the first favourite too.
    QTest::mouseClick(plus, Qt::LeftButton, {}, QPoint(20, 15));
    spin(600);
    UIActionSheet::visibleActionSheets().front()->pressButtonAtIndex(0);
    spin(800);
    if (auto* prompt = dynamic_cast<EMailPromptViewController*>(look.nav().topViewController()))
        QTest::keyClicks(prompt->EMailAddress(), "ann@example.org");
    look.shoot("email-prompt");
    look.backToRoot();

    look.open("Help");
    look.shoot("text-page");
    look.backToRoot();

    // The delegate was given the raw window pointer, so it is released before the window.
    app.reset();
    window.reset();
    // With the error_code overload a failed removal does not throw, and the run still ends with 0.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
