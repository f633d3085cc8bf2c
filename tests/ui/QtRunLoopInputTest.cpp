// Runs on the xcb platform under Xvfb (see CMakeLists.txt): clicks are sent by a second X
// client, so they take the real road into Qt, through its event reader thread and the window
// system queue, which is what RunLoop::waitFor sorts: dropped, or taken by the one control
// that answers during a wait.

#include "QtRunLoop.h"
#include "UIApplication.h"
#include "UIWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

/// Sends a left click at (x, y) of the window from a connection of its own.
bool clickFromAnotherClient(xcb_window_t window, int x, int y) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    for (auto type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
        xcb_button_press_event_t e{};
        e.response_type = static_cast<uint8_t>(type);
        e.detail = 1;
        e.time = XCB_CURRENT_TIME;
        e.root = root;
        e.event = window;
        e.child = XCB_NONE;
        e.root_x = static_cast<int16_t>(x);
        e.root_y = static_cast<int16_t>(y);
        e.event_x = static_cast<int16_t>(x);
        e.event_y = static_cast<int16_t>(y);
        e.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        e.same_screen = 1;
        xcb_send_event(c, 0, window,
                       type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS
                                                : XCB_EVENT_MASK_BUTTON_RELEASE,
                       reinterpret_cast<const char*>(&e));
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // round trip: delivered
    xcb_disconnect(c);
    return true;
}

/// Pumps the Qt loop until done() holds or three seconds pass.
template <class Done> bool pumpUntil(Done done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

/// One application for all cases: each new one would open another connection to the display.
QApplication& application() {
    static int argc = 1;
    static char name[] = "quilloras-input-test";
    static char* argv[] = {name, nullptr};
    // Kept to the end: Qt's devices cannot be destroyed after main has returned.
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        UIApplication::setUp(*made);
        return made;
    }();
    return *app;
}

class QtRunLoopInput : public ::testing::Test {
  protected:
    QtRunLoopInput() {
        // A loop of its own for each case: one given up for good ends with its case.
        RunLoop::setMain(std::make_unique<QtRunLoop>());
        plain_.setGeometry(0, 0, 200, 100);
        cancel_.setGeometry(0, 100, 200, 100);
        cancel_.setProperty(QtRunLoop::kAnswersDuringWait, true);
        QObject::connect(&plain_, &QPushButton::clicked, [this] { ++plainClicks_; });
        QObject::connect(&cancel_, &QPushButton::clicked, [this] {
            ++cancelClicks_;
            RunLoop::main().giveUpWaits();
        });
        window_.setFixedSize(200, 200);
        window_.show();
    }
    ~QtRunLoopInput() override { RunLoop::setMain(nullptr); }

    xcb_window_t xWindow() { return static_cast<xcb_window_t>(window_.winId()); }

    QApplication& app_ = application();
    QWidget window_;
    QPushButton plain_{"tap", &window_};
    QPushButton cancel_{"Cancel", &window_};
    int plainClicks_ = 0;
    int cancelClicks_ = 0;
};

// A tap made while the UI thread waits is dropped, then and later; the marked control takes
// its tap, and that gives the wait up.
TEST_F(QtRunLoopInput, ClicksDuringAWaitAreDroppedButCancelGivesTheWaitUp) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // A click outside a wait arrives: the road works.
    ASSERT_TRUE(clickFromAnotherClient(xWindow(), 100, 50));
    ASSERT_TRUE(pumpUntil([&] { return plainClicks_ == 1; }));

    // During the wait: a tap on the plain button, then one on Cancel. X delivers them in order,
    // so when Cancel has ended the wait the first tap has been seen, and dropped.
    std::atomic<bool> sent{false};
    std::thread user([&] {
        sent = clickFromAnotherClient(xWindow(), 100, 50) &&
               clickFromAnotherClient(xWindow(), 100, 150);
    });
    bool taskRan = false;
    RunLoop::main().post([&] { taskRan = true; });
    const bool met = RunLoop::main().waitFor([] { return false; });
    user.join();
    ASSERT_TRUE(sent);
    EXPECT_FALSE(met) << "the wait was not given up";
    EXPECT_TRUE(taskRan) << "posted tasks run during the wait";
    EXPECT_EQ(cancelClicks_, 1);
    EXPECT_EQ(plainClicks_, 1) << "the tap made during the wait was delivered";

    // After the wait nothing of it comes late: the next tap is the next click.
    ASSERT_TRUE(clickFromAnotherClient(xWindow(), 100, 50));
    ASSERT_TRUE(pumpUntil([&] { return plainClicks_ == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(plainClicks_, 2) << "the tap made during the wait came afterwards";

    // A later wait is not given up by the earlier Cancel.
    int polls = 0;
    EXPECT_TRUE(RunLoop::main().waitFor([&] { return ++polls > 3; }));
}

// Escape anywhere gives up the wait (and only that wait); a key meant for a widget is dropped.
TEST_F(QtRunLoopInput, EscapeGivesUpTheWaitAndOtherKeysAreDropped) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    plain_.setFocus();
    RunLoop::main().post([&] { QTest::keyClick(&plain_, Qt::Key_Space); });
    RunLoop::main().post([&] { QTest::keyClick(&plain_, Qt::Key_Escape); });
    EXPECT_FALSE(RunLoop::main().waitFor([] { return false; }));
    EXPECT_EQ(plainClicks_, 0) << "Space reached the button during the wait";
    // Outside a wait the same key presses the button.
    QTest::keyClick(&plain_, Qt::Key_Space);
    EXPECT_EQ(plainClicks_, 1);
}

// The main window's close gives up the wait under way and every later one: the application
// is ending and must not wait for a server.
TEST_F(QtRunLoopInput, TheWindowsCloseGivesUpEveryWait) {
    UIWindow main;
    main.show();
    RunLoop::main().post([&] { main.close(); });
    EXPECT_FALSE(RunLoop::main().waitFor([] { return false; }));
    EXPECT_TRUE(RunLoop::main().givingUpAllWaits());
    EXPECT_FALSE(RunLoop::main().waitFor([] { return false; }));
    EXPECT_FALSE(main.isVisible()) << "the close itself went on";
    // Another window's close is no reason to give up (a fresh loop).
    RunLoop::setMain(std::make_unique<QtRunLoop>());
    RunLoop::main().post([&] { window_.close(); });
    int polls = 0;
    EXPECT_TRUE(RunLoop::main().waitFor([&] { return !window_.isVisible() && ++polls > 3; }));
}

} // namespace
