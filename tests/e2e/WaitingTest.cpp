// Waiting for the server and failing, as a user meets them: a server that accepts and then says
// nothing, one that has gone, one that lost what it knew of the handset. Every step is a tap, a
// key or a reading of the screen; the window's close and the taps that must not land anywhere
// go through a real X server, as a window manager and a mouse send them.

#include "AppSession.h"
#include "VirtualDisplay.h"

#include <QJsonDocument>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

int stackDepth(const Screen& s) {
    return s.raw["stack"].toArray().size();
}

/// Taps a row of the main menu and waits until the app waits for the server with the loading
/// sheet up.
Screen tapAndWait(AppProcess& app, int row) {
    EXPECT_TRUE(app.begin({{"op", "tapRow"}, {"row", row}, {"section", 0}}));
    bool matched = false;
    const Screen s = app.waitForAny([](const Screen& x) { return x.waiting() && x.loading(); },
                                    seconds(20), &matched);
    EXPECT_TRUE(matched) << "the loading sheet did not come up\n"
                         << QJsonDocument(s.raw).toJson().toStdString();
    return s;
}

/// The X window of the app's main window, and where it is on the screen.
struct XWindow {
    xcb_window_t id = 0;
    int x = 0;
    int y = 0;
};

XWindow xWindowOf(const Screen& s) {
    const QJsonObject w = s.raw["window"].toObject();
    return {static_cast<xcb_window_t>(w["id"].toDouble()), w["x"].toInt(), w["y"].toInt()};
}

/// A left click at (x, y) of the window, sent by another X client as the pointer's would be.
bool clickOnDisplay(const std::string& display, const XWindow& window, int x, int y) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (auto type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
        xcb_button_press_event_t e{};
        e.response_type = static_cast<uint8_t>(type);
        e.detail = 1;
        e.time = XCB_CURRENT_TIME;
        e.root = root;
        e.event = window.id;
        e.child = XCB_NONE;
        e.root_x = static_cast<int16_t>(window.x + x);
        e.root_y = static_cast<int16_t>(window.y + y);
        e.event_x = static_cast<int16_t>(x);
        e.event_y = static_cast<int16_t>(y);
        e.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        e.same_screen = 1;
        xcb_send_event(c, 0, window.id,
                       type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS
                                                : XCB_EVENT_MASK_BUTTON_RELEASE,
                       reinterpret_cast<const char*>(&e));
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // delivered
    xcb_disconnect(c);
    return true;
}

/// A press and release of Escape on the window, sent by another X client as the keyboard's.
bool escapeOnDisplay(const std::string& display, const XWindow& window) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    // The keycode that the server's keymap gives Escape.
    constexpr xcb_keysym_t kEscape = 0xff1b;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    xcb_keycode_t escape = 0;
    if (map) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = 0; k < count && !escape; ++k)
            for (int i = 0; i < map->keysyms_per_keycode; ++i)
                if (syms[k * map->keysyms_per_keycode + i] == kEscape)
                    escape = static_cast<xcb_keycode_t>(setup->min_keycode + k);
        free(map);
    }
    if (escape != 0) {
        for (auto type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
            xcb_key_press_event_t e{};
            e.response_type = static_cast<uint8_t>(type);
            e.detail = escape;
            e.time = XCB_CURRENT_TIME;
            e.root = root;
            e.event = window.id;
            e.child = XCB_NONE;
            e.same_screen = 1;
            xcb_send_event(c, 0, window.id,
                           type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS
                                                 : XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char*>(&e));
        }
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return escape != 0;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

/// What a window manager sends when the user closes the window.
bool closeOnDisplay(const std::string& display, const XWindow& window) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window.id;
    e.type = atom(c, "WM_PROTOCOLS");
    e.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window.id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return true;
}

/// A launch on the display, with core X input so that the clicks another client sends count.
LaunchOptions onDisplay(const VirtualDisplay& display) {
    return {display.name(), {{"QT_XCB_NO_XI2", "1"}}, {}};
}

} // namespace

// A server that accepts and says nothing: the sheet has one "Loading...", and Escape or its
// Cancel gives the exchange up at once, back where the tap was made, with nothing to answer.
// The replies given up never land: the server back, the same rows open as usual.
TEST(Waiting, EscapeOrCancelLeavesTheLoadingSheetAndTheScreenAsItWas) {
    E2eWorld world;
    auto app = world.launch();
    waitForMainMenu(*app);
    world.stallServer();

    Screen s = tapAndWait(*app, kWallpapers);
    EXPECT_EQ(s.loadingTexts(), 1) << "one indicator while the list comes";
    EXPECT_TRUE(s.has("loadingCancelButton"));
    app->screenshot("waiting-loading-sheet");
    ASSERT_TRUE(app->now({{"op", "key"}, {"keys", "Escape"}}));
    s = waitForMainMenu(*app);
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(stackDepth(s), 1);
    EXPECT_FALSE(s.loading());

    // The tone of a list: the sheet's own Cancel, tapped.
    s = tapAndWait(*app, kRingtones);
    ASSERT_TRUE(app->now({{"op", "tap"}, {"name", "loadingCancelButton"}}));
    s = waitForMainMenu(*app);
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(stackDepth(s), 1);

    world.resumeServer();
    ASSERT_TRUE(app->tapRow(kWallpapers));
    s = app->waitFor([](const Screen& x) { return x.title == "Wallpapers" && x.rowCount() > 0; });
    EXPECT_EQ(s.title, "Wallpapers");
    EXPECT_EQ(stackDepth(s), 2);
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    ASSERT_TRUE(app->back());
    s = waitForMainMenu(*app);
    EXPECT_EQ(stackDepth(s), 1) << "a reply given up opened a screen after all";
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

// Load more given up: the list keeps the rows it held and its load-more row, in place; the
// next tap loads the page.
TEST(Waiting, ALoadMoreGivenUpLeavesTheListAsItWas) {
    E2eWorld world;
    auto app = world.launch();
    waitForMainMenu(*app);
    ASSERT_TRUE(app->tapRow(kWallpapers));
    Screen s =
        app->waitFor([](const Screen& x) { return x.title == "Wallpapers" && x.rowCount() > 0; });
    const int rows = s.rowCount(); // a page and the load-more row
    ASSERT_GT(rows, 1);
    ASSERT_TRUE(app->scrollTo(0, 1));
    world.stallServer();
    ASSERT_TRUE(app->begin({{"op", "tapRow"}, {"row", 0}, {"section", 1}}));
    bool matched = false;
    app->waitForAny([](const Screen& x) { return x.waiting(); }, seconds(20), &matched);
    ASSERT_TRUE(matched);
    ASSERT_TRUE(app->now({{"op", "key"}, {"keys", "Escape"}}));
    s = app->waitFor([](const Screen&) { return true; });
    EXPECT_EQ(s.title, "Wallpapers");
    EXPECT_EQ(s.rowCount(), rows);
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();

    world.resumeServer();
    ASSERT_TRUE(app->scrollTo(0, 1));
    ASSERT_TRUE(app->tapRow(0, 1));
    s = app->waitFor([&](const Screen& x) { return x.rowCount() > rows; });
    EXPECT_GT(s.rowCount(), rows);
    EXPECT_EQ(app->quit(), 0) << app->log();
}

// At start-up there is no screen to go back to: giving up says so, and trying again can help.
TEST(Waiting, AStartUpGivenUpSaysSoAndTryAgainStartsTheApp) {
    E2eWorld world;
    world.stallServer();
    auto app = world.launch();
    bool matched = false;
    app->waitForAny([](const Screen& x) { return x.waiting() && x.loading(); }, seconds(20),
                    &matched);
    ASSERT_TRUE(matched);
    ASSERT_TRUE(app->now({{"op", "key"}, {"keys", "Escape"}}));
    Screen s = waitForAlert(*app);
    EXPECT_TRUE(contains(s.alertMessage(),
                         "Couldn't connect to server, status 0\nStopped waiting for the server."))
        << s.alertMessage();
    EXPECT_EQ(s.alertButtons(), (std::vector<std::string>{"OK", "Try Again"}));
    world.resumeServer();
    ASSERT_TRUE(app->pressAlert(1));
    s = waitForMainMenu(*app);
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

// On a real display: a tap made while the sheet shows, where a row of the coming list will be,
// is dropped (before, it waited and played the tone that came up under it).
TEST(Waiting, ATapWhileTheSheetShowsNeverReachesTheScreenThatComesAfter) {
    VirtualDisplay display;
    ASSERT_TRUE(display.running());
    E2eWorld world;
    auto app = world.launch(onDisplay(display));
    waitForMainMenu(*app);
    world.stallServer();

    Screen s = tapAndWait(*app, kRingtones);
    const XWindow window = xWindowOf(s);
    ASSERT_NE(window.id, 0u);
    const double droppedBefore = s.raw["droppedInput"].toDouble();
    // Halfway down the window: on a row of the tones to come.
    ASSERT_TRUE(clickOnDisplay(display.name(), window, 160, 200));
    bool matched = false;
    s = app->waitForAny(
        [&](const Screen& x) { return x.raw["droppedInput"].toDouble() > droppedBefore; },
        seconds(20), &matched);
    ASSERT_TRUE(matched) << "the tap did not reach the app";
    EXPECT_TRUE(s.waiting());

    world.resumeServer();
    s = app->waitFor([](const Screen& x) { return x.title == "Ringtones" && x.rowCount() > 0; });
    EXPECT_EQ(s.title, "Ringtones");
    // Nothing of the tap comes late: no tone is fetched, no panel comes up.
    EXPECT_FALSE(s.has("playingTitle"));
    EXPECT_EQ(world.requestsOf(2), 0) << "the tap played a tone";
    EXPECT_EQ(app->quit(), 0) << app->log();
}

// On a real display: Escape from the keyboard gives the wait up; the window closed by the
// window manager while the app waits for a silent server ends the app at once, with nothing
// more sent or shown.
TEST(Waiting, OnARealDisplayEscapeGivesUpAndClosingTheWindowEndsTheAppAtOnce) {
    VirtualDisplay display;
    ASSERT_TRUE(display.running());
    E2eWorld world;
    auto app = world.launch(onDisplay(display));
    waitForMainMenu(*app);
    world.stallServer();
    Screen s = tapAndWait(*app, kWallpapers);
    ASSERT_TRUE(escapeOnDisplay(display.name(), xWindowOf(s)));
    s = waitForMainMenu(*app);
    EXPECT_EQ(stackDepth(s), 1);
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();

    s = tapAndWait(*app, kWallpapers);
    app->expectExit();
    ASSERT_TRUE(closeOnDisplay(display.name(), xWindowOf(s)));
    EXPECT_EQ(app->waitForExit(), 0) << app->log();

    // The same during the start-up exchange: the app ends at once, with no alert.
    app = world.launch(onDisplay(display));
    bool matched = false;
    s = app->waitForAny([](const Screen& x) { return x.waiting() && x.loading(); }, seconds(20),
                        &matched);
    ASSERT_TRUE(matched);
    app->expectExit();
    ASSERT_TRUE(closeOnDisplay(display.name(), xWindowOf(s)));
    EXPECT_EQ(app->waitForExit(), 0) << app->log();
    world.resumeServer();
}

// The server gone while the user types a search: one lasting line where the results would be,
// no alert, and results again once it is back and he types.
TEST(Waiting, OfflineTheSearchSaysSoOnceAndSearchesAgainWhenTyped) {
    E2eWorld world;
    auto app = world.launch();
    waitForMainMenu(*app);
    ASSERT_TRUE(app->tapRow(kSearch));
    app->expectScreen("SearchViewController");
    ASSERT_TRUE(app->type("searchField", "bell"));
    Screen s = app->waitFor([](const Screen& x) { return x.rowCount() > 0; });
    ASSERT_GT(s.rowCount(), 0);

    world.stopServer();
    const std::string line = "The server is not answering. Searching again when you type.";
    for (const char* text : {"bells", "morning"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(app->type("searchField", text));
        bool matched = false;
        s = app->waitFor([&](const Screen& x) { return x.text("emptyListText") == line; },
                         seconds(20), &matched);
        EXPECT_TRUE(matched) << QJsonDocument(s.raw).toJson().toStdString();
        EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
        EXPECT_EQ(s.rowCount(), 0);
    }
    app->screenshot("search-offline");

    ASSERT_TRUE(world.startServer());
    ASSERT_TRUE(app->type("searchField", "bell"));
    s = app->waitFor([](const Screen& x) { return x.rowCount() > 0; });
    EXPECT_GT(s.rowCount(), 0);
    EXPECT_FALSE(s.has("emptyListText"));
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

// A server that lost its records of the handset: the start-up alert offers Start Afresh (and
// says what it costs), which makes first contact and keeps the e-mail address. A refusal of
// another kind offers nothing but OK.
TEST(Waiting, AHandsetTheServerNoLongerKnowsCanStartAfresh) {
    E2eWorld world;
    auto app = world.launch();
    waitForMainMenu(*app);
    EXPECT_EQ(app->quit(), 0) << app->log();
    const fs::path idFile = world.documents() / "subscriberid";
    const std::string oldId = readFile(idFile);
    ASSERT_FALSE(oldId.empty());
    { std::ofstream(world.documents() / "emailFile.txt") << "me@example.org"; }

    // The server's database is lost.
    world.stopServer();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(world.database().string() + suffix);
    ASSERT_TRUE(world.startServer());

    app = world.launch();
    Screen s = waitForAlert(*app);
    EXPECT_TRUE(contains(s.alertMessage(), "This handset is not known to the server."))
        << s.alertMessage();
    EXPECT_FALSE(contains(s.alertMessage(), "reinstall")) << s.alertMessage();
    EXPECT_TRUE(contains(s.alertMessage(), "gone")) << s.alertMessage();
    EXPECT_EQ(s.alertButtons(), (std::vector<std::string>{"OK", "Start Afresh"}));
    app->screenshot("start-afresh-alert");
    ASSERT_TRUE(app->pressAlert(1));
    s = waitForMainMenu(*app);
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    const std::string newId = readFile(idFile);
    EXPECT_FALSE(newId.empty());
    EXPECT_NE(newId, oldId);
    EXPECT_EQ(readFile(world.documents() / "emailFile.txt"), "me@example.org");
    EXPECT_EQ(app->quit(), 0) << app->log();

    // A subscriber id the server refuses as malformed (its own error reply, not "not known"):
    // trying again cannot help, and nothing else is offered.
    { std::ofstream(idFile, std::ios::trunc) << std::string(40, '7'); }
    app = world.launch();
    s = waitForAlert(*app);
    EXPECT_FALSE(contains(s.alertMessage(), "not known")) << s.alertMessage();
    EXPECT_EQ(s.alertButtons(), (std::vector<std::string>{"OK"}));
    app->expectExit();
    ASSERT_TRUE(app->pressAlert(0));
    EXPECT_EQ(app->waitForExit(), 1) << app->log();
}
