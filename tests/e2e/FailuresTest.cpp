// What a user sees when something the app depends on is missing (the content server, a sound
// device) and what becomes of what he typed, on the real program against the reference server:
// every step is a tap, a keystroke or a reading of the screen.

#include "AppSession.h"
#include "VirtualDisplay.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

/// Taps the row of the front list that reads `text`.
bool tapRowNamed(AppProcess& app, const std::string& text) {
    const Screen s = app.waitFor([&](const Screen& x) {
        const auto rows = x.rowTexts();
        return std::find(rows.begin(), rows.end(), text) != rows.end();
    });
    const auto rows = s.rowTexts();
    const auto at = std::find(rows.begin(), rows.end(), text);
    if (at == rows.end()) {
        ADD_FAILURE() << "no row \"" << text << "\" on " << s.screen << " \"" << s.title << "\"";
        return false;
    }
    return app.tapRow(static_cast<int>(at - rows.begin()));
}

} // namespace

TEST(NoServer, TheAlertNamesTheServerAndTryAgainRepeatsTheStartUpExchange) {
    E2eWorld world(E2eWorld::Server::NotYetStarted);
    auto app = world.launch();
    Screen s = waitForAlert(*app);
    EXPECT_TRUE(contains(s.alertMessage(), "Couldn't connect to server, status 0"))
        << s.alertMessage();
    EXPECT_TRUE(
        contains(s.alertMessage(), "http://127.0.0.1:" + std::to_string(world.port()) + "/"))
        << s.alertMessage();
    EXPECT_EQ(s.alertButtons(), (std::vector<std::string>{"OK", "Try Again"}));
    app->screenshot("no-server-alert");

    // Still nothing there: the same alert again.
    ASSERT_TRUE(app->pressAlert(1));
    s = waitForAlert(*app);
    EXPECT_TRUE(contains(s.alertMessage(), "Couldn't connect to server")) << s.alertMessage();

    // The server is up now: trying again opens the main menu.
    ASSERT_TRUE(world.startServer());
    ASSERT_TRUE(app->pressAlert(1));
    s = waitForMainMenu(*app);
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(s.rowTexts().at(1), "Ringtones");
    EXPECT_EQ(world.requestsOf(0), 1);
    EXPECT_EQ(app->quit(), 0) << app->log();
}

namespace {

/// Launches the app with no server on the display and waits until the alert's panel is on
/// the display's own pixels: they differ from the dimmed window around it, so it has been
/// painted and nothing covers it. OK then ends the app with status 1.
void alertIsPainted(VirtualDisplay& display) {
    E2eWorld world(E2eWorld::Server::NotYetStarted);
    const auto launched = steady_clock::now();
    auto app = world.launch({display.name(), {}, {}});
    waitForAlert(*app);

    double painted = 0;
    const auto deadline = steady_clock::now() + seconds(5);
    while (steady_clock::now() < deadline) {
        // Asked anew each time: a window manager may still be placing the window.
        const Screen s = app->state();
        const QJsonObject panel = s.widget("alertPanel");
        ASSERT_FALSE(panel.isEmpty()) << QJsonDocument(s.raw).toJson().toStdString();
        const QJsonArray rect = panel["rect"].toArray();
        const int x = rect[0].toInt(), y = rect[1].toInt(), w = rect[2].toInt(),
                  h = rect[3].toInt();
        ASSERT_GT(w * h, 0);
        const VirtualDisplay::Picture screen = display.grab();
        const std::uint32_t around = screen.at(x + w / 2, std::max(0, y - 12));
        int differing = 0;
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px)
                differing += screen.at(px, py) != around;
        painted = double(differing) / double(w * h);
        if (painted > 0.8)
            break;
        std::this_thread::sleep_for(milliseconds(50));
    }
    ASSERT_GT(painted, 0.8) << "the alert is not on the display";
    std::cout << "the alert is on the display "
              << duration_cast<milliseconds>(steady_clock::now() - launched).count()
              << " ms after the launch\n";

    app->expectExit();
    ASSERT_TRUE(app->pressAlert(0)); // OK
    EXPECT_EQ(app->waitForExit(), 1) << app->log();
}

} // namespace

TEST(NoServer, TheAlertIsPaintedOnARealXServerAndOkEndsTheAppWithStatusOne) {
    VirtualDisplay display;
    ASSERT_TRUE(display.running());
    alertIsPainted(display);
}

TEST(NoServer, TheAlertIsPaintedUnderAWindowManager) {
    VirtualDisplay display;
    ASSERT_TRUE(display.running());
    // A small window manager (scripts/install-deps installs it) that frames, places and focuses
    // the window, as a desktop does.
    QProcess manager;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display.name()));
    manager.setProcessEnvironment(environment);
    manager.setProcessChannelMode(QProcess::MergedChannels);
    manager.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(manager.waitForStarted(10000)) << "cannot start openbox";
    // It has taken the display once it stays up; it would end at once if another had.
    EXPECT_FALSE(manager.waitForFinished(1000)) << manager.readAll().toStdString();
    alertIsPainted(display);
    manager.terminate();
    if (!manager.waitForFinished(5000))
        manager.kill();
    manager.waitForFinished(5000);
}

namespace {

/// Opens "Ringtones" from the main menu and taps its first tone; returns the screen once the
/// tap has been answered.
Screen tapFirstRingtone(AppProcess& app) {
    waitForMainMenu(app);
    EXPECT_TRUE(tapRowNamed(app, "Ringtones"));
    app.waitFor([](const Screen& s) { return s.title == "Ringtones" && s.rowCount() > 0; });
    EXPECT_TRUE(app.tapRow(0));
    return app.waitFor(
        [](const Screen& s) { return !s.alerts().isEmpty() || s.has("playingTitle"); });
}

} // namespace

TEST(NoSoundDevice, TappingAToneSaysSoOnceAndThePanelOffersPlayAgain) {
    E2eWorld world;
    auto app = world.launch({{}, {{"QUILLORAS_AUTOMATION_AUDIO", "none"}}, {}});
    Screen s = tapFirstRingtone(*app);
    s = waitForAlert(*app);
    EXPECT_EQ(s.alertMessage(), "No sound output device is available.");
    EXPECT_EQ(s.alertButtons(), (std::vector<std::string>{"OK"}));
    ASSERT_TRUE(app->pressAlert(0));
    // Once the panel has slid in.
    s = app->waitFor([](const Screen& x) {
        return x.alerts().isEmpty() && x.widget("stopPlayButton").contains("image");
    });
    EXPECT_EQ(s.text("playingTitle"), "Morning Bells");
    EXPECT_EQ(s.widget("stopPlayButton")["image"].toString().toStdString(), "icon_play.png");
    EXPECT_TRUE(contains(readFile(world.root() / "app-1.log"), "playback could not start"));

    // Once a launch: playing again, or the soundboard, says nothing more.
    ASSERT_TRUE(app->tap("stopPlayButton"));
    s = app->waitFor([](const Screen& x) { return x.widget("stopPlayButton").contains("image"); });
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(s.widget("stopPlayButton")["image"].toString().toStdString(), "icon_play.png");
    ASSERT_TRUE(app->back());
    waitForMainMenu(*app);
    ASSERT_TRUE(app->tap("jingliesButton01"));
    s = app->waitFor([](const Screen&) { return true; });
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(app->quit(), 0) << app->log();

    // The next launch says it again, here for the soundboard.
    app = world.launch({{}, {{"QUILLORAS_AUTOMATION_AUDIO", "none"}}, {}});
    waitForMainMenu(*app);
    ASSERT_TRUE(app->tap("jingliesButton01"));
    s = waitForAlert(*app);
    EXPECT_EQ(s.alertMessage(), "No sound output device is available.");
    ASSERT_TRUE(app->pressAlert(0));
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST(NoSoundDevice, AnEmptyAlsaConfigurationGivesTheMessageAndTheAppLives) {
    E2eWorld world;
    const fs::path empty = world.root() / "empty-asound.conf";
    { std::ofstream(empty).flush(); }
    auto app = world.launch({{},
                             {{"QUILLORAS_AUTOMATION_AUDIO", "device"},
                              {"ALSA_CONFIG_PATH", empty.string()},
                              {"JACK_NO_START_SERVER", "1"}},
                             {}});
    EXPECT_FALSE(app->audio()["virtual"].toBool());
    tapFirstRingtone(*app);
    const Screen s = waitForAlert(*app);
    EXPECT_EQ(s.alertMessage(), "No sound output device is available.");
    ASSERT_TRUE(app->pressAlert(0));
    EXPECT_TRUE(app->running());
    EXPECT_EQ(app->state().screen, "ListViewController");
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST(NoMicrophone, RecordSaysSoOnceAndNextUploadsNothing) {
    E2eWorld world;
    auto app = world.launch({{}, {{"QUILLORAS_AUTOMATION_AUDIO", "no-input"}}, {}});
    waitForMainMenu(*app);
    ASSERT_TRUE(tapRowNamed(*app, "Ringtones"));
    app->expectScreen("ListViewController", "Ringtones");
    app->waitFor([](const Screen& x) { return x.rowCount() > 0; });
    ASSERT_TRUE(app->tapAccessory(0)); // the first tone's microphone
    app->expectScreen("RecordViewController");

    ASSERT_TRUE(app->tap("recordButton"));
    Screen s = waitForAlert(*app);
    EXPECT_EQ(s.alertMessage(), "No microphone is available.");
    EXPECT_EQ(s.alertButtons(), (std::vector<std::string>{"OK"}));
    ASSERT_TRUE(app->pressAlert(0));
    s = app->waitFor([](const Screen& x) { return x.alerts().isEmpty(); });
    EXPECT_FALSE(s.has("recordingText"));

    // Once a launch: a second try says nothing more, and Next, with nothing to upload, stays
    // disabled.
    ASSERT_TRUE(app->tap("recordButton"));
    s = app->waitFor([](const Screen&) { return true; });
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_FALSE(s.has("recordingText"));
    EXPECT_FALSE(s.widget("navigationRightButton")["enabled"].toBool());
    EXPECT_EQ(app->state().screen, "RecordViewController");
    EXPECT_FALSE(contains(world.serverLog(), "/upload")) << world.serverLog();
    EXPECT_TRUE(app->state().alerts().isEmpty()) << app->state().alertMessage();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

namespace {

/// Waits for the newest alert and answers it with its first button; returns its message.
std::string answerAlert(AppProcess& app) {
    const Screen s = waitForAlert(app);
    const std::string message = s.alertMessage();
    if (!message.empty() || !s.alerts().isEmpty()) {
        app.pressAlert(0);
        app.waitFor([](const Screen& x) { return x.alerts().isEmpty(); });
    }
    return message;
}

/// From the main menu: the picture "Deep Sea", its sheet, "Zorb a Friend".
void openShareForDeepSea(AppProcess& app) {
    waitForMainMenu(app);
    EXPECT_TRUE(tapRowNamed(app, "Wallpapers"));
    EXPECT_TRUE(tapRowNamed(app, "Deep Sea"));
    app.expectScreen("ZorbingPreviewController");
    EXPECT_TRUE(app.tap("wpImage"));
    app.waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    EXPECT_TRUE(app.pressSheet(0)); // Zorb a Friend
    app.expectScreen("ShareViewController");
}

} // namespace

TEST(TypedInput, ARefusedAddressIsNotKeptAndChangeShowsTheAddressInUse) {
    E2eWorld world;
    auto app = world.launch();
    tapFirstRingtone(*app);
    ASSERT_TRUE(app->tap("downloadButton"));
    app->expectScreen("EMailPromptViewController", "Input E-Mail");

    // The server refuses "foo": it is not kept, and stays in the field for correcting.
    ASSERT_TRUE(app->type("EMailAddress", "foo", true));
    const std::string refusal = answerAlert(*app);
    EXPECT_FALSE(contains(refusal, "was sent")) << refusal;
    Screen s = app->expectScreen("EMailPromptViewController", "Input E-Mail");
    EXPECT_EQ(s.text("EMailAddress"), "foo");
    EXPECT_FALSE(fs::exists(world.documents() / "emailFile.txt"));

    ASSERT_TRUE(app->type("EMailAddress", "me@example.org", true));
    EXPECT_EQ(answerAlert(*app), "Morning Bells was sent to me@example.org.");
    app->expectScreen("ListViewController", "Ringtones");
    EXPECT_EQ(readFile(world.documents() / "emailFile.txt"), "me@example.org");

    // "Change" starts from the address in use.
    ASSERT_TRUE(app->tap("downloadButton"));
    s = waitForAlert(*app);
    EXPECT_EQ(s.alertMessage(), "Send tone to: me@example.org?");
    ASSERT_TRUE(app->pressAlert(0)); // Change
    s = app->expectScreen("EMailPromptViewController", "Input E-Mail");
    EXPECT_EQ(s.text("EMailAddress"), "me@example.org");
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST(TypedInput, ASentShareFormClosesAndTheSenderIsRememberedNextTime) {
    E2eWorld world;
    auto app = world.launch();
    openShareForDeepSea(*app);
    EXPECT_EQ(app->state().text("fromField"), "");
    ASSERT_TRUE(app->type("toField", "ann@example.net"));
    ASSERT_TRUE(app->type("fromField", "Zoë's brother"));
    ASSERT_TRUE(app->tap("sendButton"));
    EXPECT_EQ(answerAlert(*app), "Deep Sea was sent to ann@example.net.");
    app->expectScreen("ZorbingPreviewController");
    EXPECT_EQ(world.sentMessages().size(), 1u);

    // The next form, in this launch and in the next, has the sender filled in.
    EXPECT_TRUE(app->tap("wpImage"));
    app->waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    ASSERT_TRUE(app->pressSheet(0));
    Screen s = app->expectScreen("ShareViewController");
    EXPECT_EQ(s.text("fromField"), "Zoë's brother");
    EXPECT_EQ(s.text("toField"), "");
    EXPECT_EQ(app->quit(), 0) << app->log();

    app = world.launch();
    openShareForDeepSea(*app);
    EXPECT_EQ(app->state().text("fromField"), "Zoë's brother");
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST(TypedInput, AnEmptyFeedbackSaysTheTextIsEmpty) {
    E2eWorld world;
    auto app = world.launch();
    waitForMainMenu(*app);
    ASSERT_TRUE(tapRowNamed(*app, "Send feedback"));
    app->expectScreen("FeedbackViewController", "Send feedback");
    ASSERT_TRUE(app->rightButton()); // Submit
    EXPECT_EQ(answerAlert(*app), "The feedback text is empty. Please type your feedback first.");
    app->expectScreen("FeedbackViewController", "Send feedback");
    EXPECT_EQ(world.requestsOf(10), 0);
    EXPECT_EQ(app->quit(), 0) << app->log();
}

namespace {

QJsonArray rectOf(const QJsonObject& widget) {
    return widget["rect"].toArray();
}

/// Waits until the playback panel has slid in and keeps its place.
Screen panelIn(AppProcess& app) {
    QJsonArray last;
    return app.waitFor([&](const Screen& s) {
        const QJsonArray now = rectOf(s.widget("playbackView"));
        const bool still = !now.isEmpty() && now == last;
        last = now;
        return still;
    });
}

} // namespace

TEST(WhatTheScreenHides, TheLastRowsScrollUpFromUnderThePlaybackPanel) {
    E2eWorld world;
    auto app = world.launch();
    tapFirstRingtone(*app);
    Screen s = panelIn(*app);
    const int rows = s.rowCount();
    ASSERT_GT(rows, 6);
    const QJsonArray panel = rectOf(s.widget("playbackView"));
    ASSERT_EQ(panel.size(), 4) << QJsonDocument(s.raw).toJson().toStdString();

    // The user scrolls to the last tone and taps it: it is in view above the panel.
    ASSERT_TRUE(app->tapRow(rows - 1));
    s = panelIn(*app);
    const QJsonArray table = rectOf(s.widget("uiTableView"));
    QJsonArray lastRow;
    for (const auto& r : s.widget("uiTableView")["rows"].toArray())
        if (r.toObject()["row"].toInt() == rows - 1)
            lastRow = rectOf(r.toObject());
    ASSERT_EQ(lastRow.size(), 4) << "the last row is not in view";
    const int panelTop = panel[1].toInt();
    EXPECT_LE(lastRow[1].toInt() + lastRow[3].toInt(), panelTop)
        << "the last row (" << lastRow[1].toInt() << " + " << lastRow[3].toInt()
        << ") is under the panel (from " << panelTop << "), table bottom "
        << table[1].toInt() + table[3].toInt();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST(WhatTheScreenHides, TheWallpaperPreviewShowsTheWholePictureAndAHintUntilTheFirstTap) {
    E2eWorld world;
    auto app = world.launch();
    waitForMainMenu(*app);
    ASSERT_TRUE(tapRowNamed(*app, "Wallpapers"));
    ASSERT_TRUE(tapRowNamed(*app, "Deep Sea"));
    app->expectScreen("ZorbingPreviewController");
    Screen s =
        app->waitFor([](const Screen& x) { return x.widget("wpImage").contains("imageRect"); });
    const QJsonObject image = s.widget("wpImage");
    const QJsonArray view = rectOf(image), drawn = image["imageRect"].toArray(),
                     size = image["imageSize"].toArray();
    ASSERT_EQ(drawn.size(), 4) << QJsonDocument(image).toJson().toStdString();
    ASSERT_GT(size[1].toDouble(), view[3].toDouble()) << "a picture taller than the view";
    // All of it inside the view, at its own proportions.
    EXPECT_GE(drawn[0].toDouble(), -0.5);
    EXPECT_GE(drawn[1].toDouble(), -0.5);
    EXPECT_LE(drawn[0].toDouble() + drawn[2].toDouble(), view[2].toDouble() + 0.5);
    EXPECT_LE(drawn[1].toDouble() + drawn[3].toDouble(), view[3].toDouble() + 0.5);
    EXPECT_NEAR(drawn[2].toDouble() / drawn[3].toDouble(), size[0].toDouble() / size[1].toDouble(),
                0.01);
    EXPECT_EQ(s.text("tapHint"), "Tap the picture for options");
    // The hint hides nothing of the picture (its caption is drawn at the bottom).
    const QJsonArray hint = rectOf(s.widget("tapHint"));
    ASSERT_EQ(hint.size(), 4);
    const double pictureTop = view[1].toDouble() + drawn[1].toDouble();
    const double pictureBottom = pictureTop + drawn[3].toDouble();
    const double pictureLeft = view[0].toDouble() + drawn[0].toDouble();
    const double pictureRight = pictureLeft + drawn[2].toDouble();
    const bool apart = hint[1].toDouble() >= pictureBottom ||
                       hint[1].toDouble() + hint[3].toDouble() <= pictureTop ||
                       hint[0].toDouble() >= pictureRight ||
                       hint[0].toDouble() + hint[2].toDouble() <= pictureLeft;
    EXPECT_TRUE(apart) << "the hint (" << hint[0].toInt() << ", " << hint[1].toInt() << ", "
                       << hint[2].toInt() << " x " << hint[3].toInt() << ") lies over the picture ("
                       << pictureLeft << ", " << pictureTop << " to " << pictureRight << ", "
                       << pictureBottom << ")";
    app->screenshot("wallpaper-preview-hint");

    // The first tap opens the actions; the hint has done its work.
    ASSERT_TRUE(app->tap("wpImage"));
    s = app->waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    const auto buttons = s.sheetButtons();
    ASSERT_FALSE(buttons.empty());
    ASSERT_TRUE(app->pressSheet(static_cast<int>(buttons.size()) - 1)); // Cancel
    s = app->waitFor([](const Screen& x) { return x.sheets().isEmpty(); });
    EXPECT_FALSE(s.has("tapHint"));
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST(StalledServer, QuittingWhileASearchWaitsForTheServerEndsTheAppAtOnce) {
    E2eWorld world;
    auto app = world.launch();
    waitForMainMenu(*app);
    ASSERT_TRUE(app->key("Down"));
    ASSERT_TRUE(app->key("Return"));
    app->expectScreen("SearchViewController", "Search");
    app->waitFor([](const Screen& x) { return x.focus()["name"].toString() == "searchField"; });

    // The server takes the connection and never answers: the list says it is searching.
    world.stallServer();
    for (const char* key : {"S", "E", "A"})
        ASSERT_TRUE(app->key(key));
    ASSERT_TRUE(app->key("Return"));
    bool searching = false;
    for (int i = 0; i < 100 && !searching; ++i) {
        searching = app->state().has("loadingView");
        if (!searching)
            std::this_thread::sleep_for(milliseconds(100));
    }
    ASSERT_TRUE(searching) << "the search never showed that it waits\n" << app->log();

    // The search's own time-outs are 10 s and more; the quit does not wait for them.
    const auto asked = steady_clock::now();
    EXPECT_EQ(app->quit(), 0) << app->log();
    EXPECT_LT(steady_clock::now() - asked, seconds(5)) << "the quit waited for the stalled search";
    EXPECT_FALSE(contains(app->fullLog(), "ERROR: AddressSanitizer")) << app->log();
}

TEST(TypedInput, TheSearchFieldTakesNoMoreThanTheServerSearchesFor) {
    E2eWorld world;
    auto app = world.launch();
    waitForMainMenu(*app);
    ASSERT_TRUE(app->tapRow(0));
    app->expectScreen("SearchViewController", "Search");
    // Typed on past the 100 characters a search may hold: the field stops taking keys, and
    // what it holds is searched without a word from the server about its length.
    std::string typed;
    while (typed.size() < 130)
        typed += "bells morning ";
    ASSERT_TRUE(app->type("searchField", typed));
    bool matched = false;
    const Screen s = app->waitFor(
        [](const Screen& x) {
            const auto rows = x.rowTexts();
            return !x.alerts().isEmpty() ||
                   std::find(rows.begin(), rows.end(), "Morning Bells") != rows.end();
        },
        seconds(20), &matched);
    EXPECT_TRUE(matched) << app->log();
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(s.text("searchField"), typed.substr(0, 100));
    EXPECT_EQ(world.requestsOf(138), 1);
    EXPECT_EQ(app->quit(), 0) << app->log();
}
