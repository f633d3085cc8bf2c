// The playback panel follows the sound: it offers play again when a tone ends by itself or its
// output goes away, the playing row is marked while its tone plays, and the next tap plays on
// the output that is there. On the virtual sound card, and on a private sound server whose
// devices are null sinks.

#include "AppSession.h"
#include "PulseTestServer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace std::chrono;

namespace {

// Rows of the tone category "Ringtones".
constexpr int kRingtoneRows = 9;
constexpr int kGardenWaltz = 2;   // MIDI
constexpr int kOldPhone = 3;      // about a second and a quarter
constexpr int kCathedral = 4;     // MIDI
constexpr int kHarbourLights = 7; // about eight seconds

/// The row in view with that number in the entries' section; empty when it is not in view.
QJsonObject rowOf(const Screen& s, int row) {
    for (const auto& w : s.raw["widgets"].toArray())
        if (w.toObject().contains("rows")) {
            for (const auto& r : w.toObject()["rows"].toArray())
                if (r.toObject()["section"].toInt() == 0 && r.toObject()["row"].toInt() == row)
                    return r.toObject();
            break;
        }
    return {};
}

/// The rows marked as playing.
std::vector<int> playingRows(const Screen& s) {
    std::vector<int> out;
    for (const auto& w : s.raw["widgets"].toArray())
        if (w.toObject().contains("rows")) {
            for (const auto& r : w.toObject()["rows"].toArray())
                if (r.toObject()["playing"].toBool())
                    out.push_back(r.toObject()["row"].toInt());
            break;
        }
    return out;
}

std::string buttonImage(const Screen& s) {
    return s.widget("stopPlayButton")["image"].toString().toStdString();
}

/// The panel shows a playing tone: the stop picture, the meter following the sound, its row
/// marked and read as playing.
bool showsPlaying(const Screen& s, int row) {
    return buttonImage(s) == "icon_stop.png" && s.widget("levelMeter")["attached"].toBool() &&
           playingRows(s) == std::vector<int>{row};
}

/// The panel offers play again: the play picture, the meter at rest, no row marked.
bool showsStopped(const Screen& s) {
    return s.has("stopPlayButton") && buttonImage(s) == "icon_play.png" &&
           !s.widget("levelMeter")["attached"].toBool() &&
           s.widget("levelMeter")["level"].toDouble() == 0.0 && playingRows(s).empty();
}

Screen openRingtones(AppProcess& app) {
    app.waitFor(
        [](const Screen& s) { return s.title == "Main Menu" && s.rowCount() == kMainRows; });
    EXPECT_TRUE(app.tapRow(kRingtones));
    return app.waitFor(
        [](const Screen& s) { return s.title == "Ringtones" && s.rowCount() == kRingtoneRows; });
}

} // namespace

TEST(PlaybackPanel, AMidiToneStillPlaysAfterTheSynthesiserOfTheLastOneWasGivenUp) {
    E2eWorld world;
    LaunchOptions options;
    options.environment = {{"QUILLORAS_MIDI_IDLE_MS", "1000"}};
    auto app = world.launch(options);
    openRingtones(*app);
    int synthesisers = 0; // while the last tone was heard
    const auto heard = [&](double framesBefore) {
        bool matched = false;
        double peak = 0;
        app->waitForAny(
            [&](const Screen&) {
                const QJsonObject a = app->audio();
                peak = std::max(peak, a["outputPeakSinceLastQuery"].toDouble());
                synthesisers = a["midiSynthesisers"].toInt(-1);
                return a["outputFrames"].toDouble() > framesBefore + 4000 && peak > 0.01;
            },
            seconds(20), &matched);
        return matched;
    };

    // Garden Waltz, a MIDI tone, to its end; a second later its synthesiser is gone.
    double before = app->audio()["outputFrames"].toDouble();
    ASSERT_TRUE(app->tapRow(kGardenWaltz));
    EXPECT_TRUE(heard(before));
    EXPECT_EQ(synthesisers, 1);
    bool matched = false;
    app->waitFor([&](const Screen&) { return app->audio()["midiSynthesisers"].toInt() == 0; },
                 seconds(60), &matched);
    EXPECT_TRUE(matched) << QJsonDocument(app->audio()).toJson().toStdString();

    // Cathedral, another, is heard all the same.
    before = app->audio()["outputFrames"].toDouble();
    ASSERT_TRUE(app->tapRow(kCathedral));
    EXPECT_TRUE(heard(before)) << QJsonDocument(app->audio()).toJson().toStdString();
    EXPECT_EQ(synthesisers, 1);
    EXPECT_EQ(app->quit(), 0);
}

TEST(PlaybackPanel, AToneThatEndsByItselfLeavesThePanelOfferingPlayAndItsRowUnmarked) {
    E2eWorld world;
    auto app = world.launch();
    Screen s = openRingtones(*app);
    EXPECT_TRUE(playingRows(s).empty());

    ASSERT_TRUE(app->tapRow(kOldPhone));
    bool matched = false;
    s = app->waitFor([](const Screen& x) { return showsPlaying(x, kOldPhone); }, seconds(20),
                     &matched);
    EXPECT_TRUE(matched) << QJsonDocument(s.raw).toJson().toStdString();
    EXPECT_EQ(rowOf(s, kOldPhone)["accessibleName"].toString().toStdString(), "Old Phone, playing");
    EXPECT_EQ(rowOf(s, 0)["accessibleName"].toString().toStdString(), "Morning Bells");
    app->screenshot("tone-row-playing");

    // No tap: the tone ends and the panel says so by itself.
    s = app->waitFor(showsStopped, seconds(20), &matched);
    EXPECT_TRUE(matched) << QJsonDocument(s.raw).toJson().toStdString();
    EXPECT_EQ(rowOf(s, kOldPhone)["accessibleName"].toString().toStdString(), "Old Phone");
    EXPECT_EQ(s.widget("stopPlayButton")["accessibleName"].toString().toStdString(),
              "Play Old Phone");

    // One tap plays it again, and marks the row again.
    const double before = app->audio()["outputFrames"].toDouble();
    ASSERT_TRUE(app->tap("stopPlayButton"));
    s = app->waitFor([](const Screen& x) { return showsPlaying(x, kOldPhone); }, seconds(20),
                     &matched);
    EXPECT_TRUE(matched);
    s = app->waitFor(showsStopped, seconds(20), &matched);
    EXPECT_TRUE(matched);
    EXPECT_GT(app->audio()["outputFrames"].toDouble(), before + 20000);

    // Another row while one plays: only the new one is marked; a tap on stop unmarks it.
    ASSERT_TRUE(app->tapRow(kHarbourLights));
    s = app->waitFor([](const Screen& x) { return showsPlaying(x, kHarbourLights); }, seconds(20),
                     &matched);
    EXPECT_TRUE(matched);
    ASSERT_TRUE(app->tapRow(0));
    s = app->waitFor([](const Screen& x) { return showsPlaying(x, 0); }, seconds(20), &matched);
    EXPECT_TRUE(matched) << QJsonDocument(s.raw).toJson().toStdString();
    ASSERT_TRUE(app->tap("stopPlayButton"));
    s = app->waitFor(showsStopped, seconds(20), &matched);
    EXPECT_TRUE(matched);
    EXPECT_EQ(app->quit(), 0) << app->log();
}

namespace {

/// One private sound server for the suite; the app is pointed at it through its environment.
class PanelOnSoundServer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sound = new PulseTestServer();
        sound->exportEnvironment();
    }
    static void TearDownTestSuite() {
        // The other suites' launches find no sound server, as before.
        for (const char* name : {"PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_COOKIE"})
            ::unsetenv(name);
        delete sound;
        sound = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(sound->ok()) << sound->error(); }

    std::unique_ptr<AppProcess> launch() {
        return world.launch(
            {{}, {{"QUILLORAS_AUTOMATION_AUDIO", "device"}, {"QUILLORAS_AUDIO", "pulse"}}, {}});
    }

    /// The app's playback streams, by sink, that are not corked.
    std::vector<std::string> playingOn() {
        std::vector<std::string> out;
        for (const auto& st : sound->streams("Quilloras"))
            if (!st.corked)
                out.push_back(st.device);
        return out;
    }

    /// The sink's monitor hears the app.
    bool heardOn(const std::string& sink) {
        const auto monitor = sound->record(sink + ".monitor");
        return monitor && PulseTestServer::waitUntil([&] { return monitor->loudFrames() > 2000; });
    }

    static PulseTestServer* sound;
    E2eWorld world;
};

PulseTestServer* PanelOnSoundServer::sound = nullptr;

} // namespace

TEST_F(PanelOnSoundServer, LosingTheOutputWhileATonePlaysShowsPlayAndTheNextTapPlaysWhereSoundIs) {
    // The sink goes while another can take its streams over (they are moved), or as the last one
    // (they are killed, and a new sink comes later).
    for (const bool rescued : {true, false}) {
        SCOPED_TRACE(rescued ? "streams moved to the remaining sink" : "the only sink");
        const std::string base = PulseTestServer::sinkName;
        const std::int64_t baseModule = sound->moduleOfSink(base);
        const std::int64_t headphones =
            sound->loadModule("module-null-sink", "rate=48000 sink_name=quilloras_headphones");
        ASSERT_GE(headphones, 0);
        ASSERT_TRUE(sound->setDefaultSink("quilloras_headphones"));
        if (!rescued) {
            ASSERT_TRUE(sound->unloadModule(baseModule));
        }
        const auto clock = sound->clock("quilloras_headphones");

        auto app = launch();
        EXPECT_FALSE(app->audio()["virtual"].toBool());
        openRingtones(*app);
        ASSERT_TRUE(app->tapRow(kHarbourLights));
        bool matched = false;
        Screen s = app->waitFor([](const Screen& x) { return showsPlaying(x, kHarbourLights); },
                                seconds(20), &matched);
        ASSERT_TRUE(matched) << QJsonDocument(s.raw).toJson().toStdString() << app->log();
        EXPECT_TRUE(PulseTestServer::waitUntil(
            [&] { return playingOn() == std::vector<std::string>{"quilloras_headphones"}; }));

        // Headphones pulled: the panel offers play long before the tone would have ended.
        const auto pulled = steady_clock::now();
        ASSERT_TRUE(sound->unloadModule(headphones));
        s = app->waitFor(showsStopped, seconds(20), &matched);
        EXPECT_TRUE(matched) << QJsonDocument(s.raw).toJson().toStdString() << app->log();
        std::printf("the panel showed play %lld ms after the sink went\n",
                    static_cast<long long>(
                        duration_cast<milliseconds>(steady_clock::now() - pulled).count()));

        if (!rescued) {
            ASSERT_GE(sound->loadModule("module-null-sink", "rate=48000 sink_name=" + base), 0);
            ASSERT_TRUE(sound->setDefaultSink(base));
        }
        const auto baseClock = sound->clock(base);

        // The next tap plays on the sink that is there, and it is heard there.
        ASSERT_TRUE(app->tap("stopPlayButton"));
        s = app->waitFor([](const Screen& x) { return showsPlaying(x, kHarbourLights); },
                         seconds(20), &matched);
        EXPECT_TRUE(matched) << QJsonDocument(s.raw).toJson().toStdString() << app->log();
        EXPECT_TRUE(PulseTestServer::waitUntil(
            [&] { return playingOn() == std::vector<std::string>{base}; }));
        EXPECT_TRUE(heardOn(base));
        EXPECT_TRUE(app->tap("stopPlayButton"));
        app->waitFor(showsStopped);
        EXPECT_EQ(app->quit(), 0) << app->log();
        sound->setDefaultSink(base);
    }
}
