// Making a tone from one of the user's own sound files, on the real program against the
// reference server: My Stuff, the file chooser driven by keys, the waveform's handles, playing
// the selection, naming and saving it, and sending the tone kept.

#include "AppSession.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;

namespace {

constexpr const char* kMakerRow = "Make a tone from a file";

const char* const kAnnCard = "BEGIN:VCARD\r\n"
                             "VERSION:3.0\r\n"
                             "FN:Ann Friend\r\n"
                             "N:Friend;Ann;;;\r\n"
                             "EMAIL;TYPE=home:ann@example.net\r\n"
                             "END:VCARD\r\n";

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

void put16(std::string& out, std::uint16_t v) {
    out += char(v & 0xff);
    out += char(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, std::uint16_t(v & 0xffff));
    put16(out, std::uint16_t(v >> 16));
}

/// A mono 16-bit WAVE file of a 440 Hz tone, seconds long.
void writeToneFile(const std::filesystem::path& path, int rate, double seconds) {
    const auto frames = std::uint32_t(rate * seconds);
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i)
        put16(data, std::uint16_t(std::int16_t(12000 * std::sin(2 * M_PI * 440 * i / rate))));
    std::string wav = "RIFF";
    put32(wav, std::uint32_t(36 + data.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 1);
    put32(wav, std::uint32_t(rate));
    put32(wav, std::uint32_t(rate * 2));
    put16(wav, 2);
    put16(wav, 16);
    wav += "data";
    put32(wav, std::uint32_t(data.size()));
    wav += data;
    std::ofstream(path, std::ios::binary) << wav;
}

/// Seconds of sound in a WAVE file's bytes (its data chunk over its byte rate); -1 when it is
/// no WAVE file.
double waveSeconds(const std::string& wav) {
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0)
        return -1;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(wav[at])) |
               std::uint32_t(std::uint8_t(wav[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(wav[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(wav[at + 3])) << 24;
    };
    std::uint32_t byteRate = 0;
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::string id = wav.substr(at, 4);
        const std::uint32_t size = u32(at + 4);
        if (id == "fmt ")
            byteRate = u32(at + 16);
        if (id == "data")
            return byteRate ? double(size) / byteRate : -1;
        at += 8 + size + (size & 1);
    }
    return -1;
}

/// The WAVE file attached to a sent message; empty when there is none.
std::string attachedWave(const std::string& mail) {
    const auto name = mail.find(".wav\"");
    if (name == std::string::npos)
        return {};
    const auto body = mail.find("\r\n\r\n", name);
    const auto end = mail.find("\r\n--", body);
    if (body == std::string::npos || end == std::string::npos)
        return {};
    return QByteArray::fromBase64(QByteArray::fromStdString(mail.substr(body + 4, end - body - 4)))
        .toStdString();
}

bool soundPlays(AppProcess& app, double framesBefore) {
    const auto deadline = steady_clock::now() + seconds(10);
    double peak = 0;
    while (steady_clock::now() < deadline) {
        const QJsonObject a = app.audio();
        peak = std::max(peak, a["outputPeakSinceLastQuery"].toDouble());
        if (a["outputFrames"].toDouble() > framesBefore + 4000 && peak > 0.01)
            return true;
        std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
}

std::string answerAlert(AppProcess& app) {
    bool matched = false;
    const Screen s =
        app.waitFor([](const Screen& x) { return !x.alerts().isEmpty(); }, seconds(20), &matched);
    EXPECT_TRUE(matched) << "no alert came up; the app shows " << s.screen;
    if (!matched)
        return {};
    const std::string message = s.alertMessage();
    app.pressAlert(0);
    app.waitFor([](const Screen& x) { return x.alerts().isEmpty(); });
    return message;
}

std::string focusName(const Screen& s) {
    return s.focus()["name"].toString().toStdString();
}
std::string spoken(const Screen& s) {
    return s.focus()["accessibleName"].toString().toStdString();
}

/// Types text into Qt's file chooser a key at a time, as a user does, and presses Return.
void chooseByKeys(AppProcess& app, const std::string& fileName) {
    app.waitFor([](const Screen& s) { return focusName(s) == "fileNameEdit"; });
    for (const char c : fileName)
        ASSERT_TRUE(app.key(std::string(1, c)));
    ASSERT_TRUE(app.key("Return"));
}

} // namespace

TEST(ToneMaker, AToneCutFromAFileIsSavedInMyStuffPlayedAndSent) {
    E2eWorld world;
    world.addContact("ann.vcf", kAnnCard);
    writeToneFile(world.root() / "home" / "song.wav", 22050, 6.0);
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    ASSERT_TRUE(app->tapRow(kMyStuff));
    Screen s = app->expectScreen("ListViewController", "My Stuff");
    s = app->waitFor([](const Screen& x) { return x.rowCount() == 1; });
    ASSERT_EQ(s.rowTexts(), std::vector<std::string>{kMakerRow});

    // The row opens the file chooser; the file is typed in and chosen with Return.
    ASSERT_TRUE(app->tapRow(0));
    chooseByKeys(*app, "song.wav");
    s = app->expectScreen("ToneMakerViewController", "Make a tone");
    s = app->waitFor([](const Screen& x) { return contains(x.text("selectionLength"), "0:06.0"); });
    EXPECT_EQ(spoken(s), "Start at 0:00.0");

    // The start handle has the keyboard: three steps right; the end handle a second left.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(app->key("Right"));
    s = app->waitFor([](const Screen& x) { return spoken(x) == "Start at 0:00.3"; });
    ASSERT_TRUE(app->key("Tab"));
    ASSERT_TRUE(app->key("Shift+Left"));
    s = app->waitFor([](const Screen& x) { return spoken(x) == "End at 0:05.0"; });
    EXPECT_EQ(s.text("selectionLength"), "Selection 0:04.7 long");
    app->screenshot("tone-maker");
    // Every control is named and has a control's role, as a screen reader reads them.
    const QJsonObject read = app->request({{"op", "accessibility"}});
    EXPECT_TRUE(read["ok"].toBool());
    for (const auto& p : read["problems"].toArray())
        ADD_FAILURE() << p.toString().toStdString();

    // The selection plays through the sound card.
    const double before = app->audio()["outputFrames"].toDouble();
    ASSERT_TRUE(app->tap("playButton"));
    EXPECT_TRUE(soundPlays(*app, before)) << QJsonDocument(app->audio()).toJson().toStdString();
    ASSERT_TRUE(app->tap("playButton")); // Stop

    // Next asks for a name; Save keeps the tone and goes back to My Stuff, which lists it.
    ASSERT_TRUE(app->tap("nextButton"));
    ASSERT_TRUE(app->type("toneName", "My Cut"));
    ASSERT_TRUE(app->tap("saveButton"));
    s = app->waitFor(
        [](const Screen& x) { return x.screen == "ListViewController" && x.rowCount() == 2; });
    EXPECT_EQ(s.rowTexts(), (std::vector<std::string>{"My Cut", kMakerRow}));
    const double heard = app->audio()["outputFrames"].toDouble();
    ASSERT_TRUE(app->tapRow(0));
    EXPECT_TRUE(soundPlays(*app, heard));

    // Sent to Ann from its action sheet, with the cut tone attached.
    ASSERT_TRUE(app->tapAccessory(0));
    s = app->waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    ASSERT_TRUE(app->pressSheet(1)); // Share It
    app->expectScreen("ShareViewController");
    ASSERT_TRUE(app->type("toField", "ann@example.net"));
    ASSERT_TRUE(app->type("fromField", "Me"));
    ASSERT_TRUE(app->tap("sendButton"));
    const std::string confirmation = answerAlert(*app);
    EXPECT_TRUE(contains(confirmation, "ann@example.net")) << confirmation;
    const auto sent = world.sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(contains(sent[0], "My Cut"));
    const double length = waveSeconds(attachedWave(sent[0]));
    EXPECT_NEAR(length, 4.7, 0.05) << sent[0].substr(0, 2000);
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST(ToneMaker, AServerWithoutExtensionsShowsNoRow) {
    E2eWorld world(E2eWorld::Server::Running, {"--without-extensions"});
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows - 1); // no Search row either
    ASSERT_TRUE(app->tapRow(kMyStuff - 1));
    app->expectScreen("ListViewController", "My Stuff");
    const Screen s = app->waitFor([](const Screen& x) { return x.has("emptyListText"); });
    EXPECT_TRUE(s.rowTexts().empty());
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST(ToneMaker, TheSelectionIsKeptWithin30SecondsAndAFileThatIsNoSoundIsTold) {
    E2eWorld world;
    writeToneFile(world.root() / "home" / "long.wav", 8000, 40.0);
    std::ofstream(world.root() / "home" / "notes.wav") << "These are notes, not a sound.\n";
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    ASSERT_TRUE(app->tapRow(kMyStuff));
    app->expectScreen("ListViewController", "My Stuff");
    app->waitFor([](const Screen& x) { return x.rowCount() == 1; });

    // A file that is no sound: an alert naming it, and My Stuff as it was.
    ASSERT_TRUE(app->tapRow(0));
    chooseByKeys(*app, "notes.wav");
    const std::string message = answerAlert(*app);
    EXPECT_TRUE(contains(message, "notes.wav")) << message;
    EXPECT_EQ(app->state().screen, "ListViewController");

    // A 40-second file: the selection starts as its first 30 seconds, and the end handle goes
    // no further until the start moves on.
    ASSERT_TRUE(app->tapRow(0));
    chooseByKeys(*app, "long.wav");
    app->expectScreen("ToneMakerViewController", "Make a tone");
    app->waitFor([](const Screen& x) {
        return contains(x.text("selectionLength"), "0:30.0") &&
               contains(x.text("status"), "0:40.0");
    });
    ASSERT_TRUE(app->key("Tab"));
    ASSERT_TRUE(app->key("Shift+Right"));
    Screen s = app->waitFor([](const Screen& x) { return spoken(x) == "End at 0:30.0"; });
    EXPECT_EQ(s.text("selectionLength"), "Selection 0:30.0 long");
    ASSERT_TRUE(app->key("Shift+Tab"));
    ASSERT_TRUE(app->key("Shift+Right"));
    app->waitFor([](const Screen& x) { return spoken(x) == "Start at 0:01.0"; });
    ASSERT_TRUE(app->key("Tab"));
    ASSERT_TRUE(app->key("Shift+Right"));
    s = app->waitFor([](const Screen& x) { return spoken(x) == "End at 0:31.0"; });
    EXPECT_EQ(s.text("selectionLength"), "Selection 0:30.0 long");
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST(ToneMaker, AToneTheServerRefusesIsToldAndTheSelectionStays) {
    E2eWorld world(E2eWorld::Server::Running, {"--max-tone-seconds", "3"});
    writeToneFile(world.root() / "home" / "song.wav", 8000, 6.0);
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    ASSERT_TRUE(app->tapRow(kMyStuff));
    app->expectScreen("ListViewController", "My Stuff");
    app->waitFor([](const Screen& x) { return x.rowCount() == 1; });
    ASSERT_TRUE(app->tapRow(0));
    chooseByKeys(*app, "song.wav");
    app->expectScreen("ToneMakerViewController", "Make a tone");
    app->waitFor([](const Screen& x) { return contains(x.text("status"), "0:06.0"); });
    ASSERT_TRUE(app->key("Right"));
    app->waitFor([](const Screen& x) { return spoken(x) == "Start at 0:00.1"; });
    ASSERT_TRUE(app->tap("nextButton"));
    ASSERT_TRUE(app->type("toneName", "Too long"));
    ASSERT_TRUE(app->tap("saveButton"));
    const std::string message = answerAlert(*app);
    EXPECT_FALSE(message.empty());
    const Screen s = app->state();
    EXPECT_EQ(s.screen, "ToneMakerViewController");
    EXPECT_EQ(s.text("selectionLength"), "Selection 0:05.9 long");
    EXPECT_EQ(s.text("toneName"), "Too long");
    EXPECT_EQ(app->quit(), 0) << app->log();
}
