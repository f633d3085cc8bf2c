// Runs on the xcb platform under Xvfb (see CMakeLists.txt): clicks are sent by a second X
// client, so they take the real road into Qt, through its event reader thread and the window
// system queue, which is what RunLoop::waitFor holds back.

#include "QtRunLoop.h"
#include "UIApplication.h"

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

TEST(QtRunLoopInput, WaitForHoldsBackClicksAndDeliversThemAfterwards) {
    int argc = 1;
    char name[] = "quilloras-input-test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    UIApplication::setUp(app);

    QPushButton button("tap");
    button.setFixedSize(200, 100);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    const auto window = static_cast<xcb_window_t>(button.winId());

    // A click that is not held back arrives: the road works.
    ASSERT_TRUE(clickFromAnotherClient(window, 100, 50));
    QElapsedTimer t;
    t.start();
    while (clicks == 0 && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(clicks, 1);

    // While the UI thread waits, the click waits; posted tasks still run.
    const int before = clicks;
    std::atomic<bool> sent{false};
    std::atomic<bool> done{false};
    bool taskRan = false;
    std::thread user([&] {
        sent = clickFromAnotherClient(window, 100, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // long past its arrival
        RunLoop::main().post([&] { taskRan = true; });
        done = true;
    });
    RunLoop::main().waitFor([&] { return done.load() && taskRan; });
    user.join();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(taskRan);
    EXPECT_EQ(clicks, before) << "the click was delivered during the wait";

    t.restart();
    while (clicks == before && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(clicks, before + 1) << "the held-back click was lost";
    RunLoop::setMain(nullptr);
}

} // namespace
