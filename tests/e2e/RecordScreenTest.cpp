// The record screen as a user meets it: from a tone's microphone in the list, Next and Listen
// wait for a recording, the time counts while recording and playing back, Listen says that it
// plays, and leaving with Escape asks before the recording is thrown away.

#include "AppSession.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

constexpr int kCathedral = 4;

bool enabled(const Screen& s, const std::string& name) {
    return s.widget(name)["enabled"].toBool();
}

std::string playButtonText(const Screen& s) {
    return s.text("playButton");
}

} // namespace

TEST(RecordScreen, NextWaitsForARecordingTheTimeCountsAndEscapeAsksFirst) {
    E2eWorld world;
    auto app = world.launch();
    app->waitFor(
        [](const Screen& s) { return s.title == "Main Menu" && s.rowCount() == kMainRows; });
    ASSERT_TRUE(app->tapRow(kRingtones));
    app->waitFor(
        [](const Screen& s) { return s.title == "Ringtones" && s.rowCount() > kCathedral; });
    ASSERT_TRUE(app->tapAccessory(kCathedral)); // its microphone
    Screen s = app->expectScreen("RecordViewController", "Cathedral");

    // Nothing recorded yet: neither Next nor Listen can be pressed.
    EXPECT_EQ(s.text("timeElapsed"), "0:00");
    EXPECT_FALSE(enabled(s, "navigationRightButton"));
    EXPECT_FALSE(enabled(s, "playButton"));
    app->screenshot("record-nothing-recorded");

    // The time counts while recording; Next can be pressed from the first moment.
    ASSERT_TRUE(app->tap("recordButton"));
    bool matched = false;
    s = app->waitFor([](const Screen& x) { return x.text("timeElapsed") == "0:01"; }, seconds(20),
                     &matched);
    EXPECT_TRUE(matched) << s.text("timeElapsed");
    EXPECT_TRUE(s.has("recordingText"));
    EXPECT_TRUE(enabled(s, "navigationRightButton"));
    EXPECT_FALSE(enabled(s, "playButton"));
    s = app->waitFor([](const Screen& x) { return x.text("timeElapsed") == "0:02"; }, seconds(20),
                     &matched);
    EXPECT_TRUE(matched) << s.text("timeElapsed");
    app->screenshot("record-counting");
    ASSERT_TRUE(app->tap("recordButton"));
    s = app->waitFor([](const Screen& x) { return !x.has("recordingText"); });
    // At rest the label shows the recording's length (two seconds or a little more).
    const std::string length = s.text("timeElapsed");
    EXPECT_TRUE(length == "0:02" || length == "0:03" || length == "0:04") << length;
    EXPECT_TRUE(enabled(s, "navigationRightButton"));
    EXPECT_TRUE(enabled(s, "playButton"));

    // Listen says that it plays and counts from the start; at the end it offers to listen again.
    const double before = app->audio()["outputFrames"].toDouble();
    ASSERT_TRUE(app->tap("playButton"));
    s = app->waitFor([](const Screen& x) { return playButtonText(x) == "Stop"; }, seconds(20),
                     &matched);
    EXPECT_TRUE(matched);
    EXPECT_EQ(s.widget("playButton")["accessibleName"].toString().toStdString(),
              "Stop playing the recording");
    s = app->waitFor(
        [](const Screen& x) {
            return playButtonText(x) == "Stop" && x.text("timeElapsed") == "0:01";
        },
        seconds(20), &matched);
    EXPECT_TRUE(matched) << s.text("timeElapsed");
    app->screenshot("record-listening");
    s = app->waitFor([](const Screen& x) { return playButtonText(x) == "Listen"; }, seconds(20),
                     &matched);
    EXPECT_TRUE(matched);
    EXPECT_EQ(s.text("timeElapsed"), length);
    EXPECT_GT(app->audio()["outputFrames"].toDouble(), before + 8000);

    // Escape with the recording asks; Escape again keeps it and the screen.
    ASSERT_TRUE(app->key("Escape"));
    s = app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); });
    EXPECT_EQ(s.alertMessage(), "Your recording is not saved. Throw it away?");
    app->screenshot("record-leave-asks");
    ASSERT_TRUE(app->key("Escape"));
    s = app->waitFor([](const Screen& x) { return x.alerts().isEmpty(); });
    EXPECT_EQ(s.screen, "RecordViewController");
    EXPECT_TRUE(enabled(s, "navigationRightButton"));

    // Throwing it away goes back to the list.
    ASSERT_TRUE(app->key("Escape"));
    app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); });
    ASSERT_TRUE(app->pressAlert(1)); // Throw Away
    app->expectScreen("ListViewController", "Ringtones");
    EXPECT_EQ(world.requestsOf(134), 1);
    EXPECT_FALSE(world.serverLog().find("/upload") != std::string::npos);
    EXPECT_EQ(app->quit(), 0) << app->log();
}
