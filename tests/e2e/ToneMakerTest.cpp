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
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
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

/// A mono 16-bit WAVE file of steady tones one after another: (seconds, hertz) for each.
void writeTonesFile(const std::filesystem::path& path, int rate,
                    const std::vector<std::pair<double, double>>& parts) {
    std::string data;
    std::uint32_t i = 0;
    for (const auto& [seconds, hertz] : parts)
        for (const auto end = i + std::uint32_t(std::lround(rate * seconds)); i < end; ++i)
            put16(data, std::uint16_t(std::int16_t(12000 * std::sin(2 * M_PI * hertz * i / rate))));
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

/// A mono 16-bit WAVE file of a 440 Hz tone, seconds long.
void writeToneFile(const std::filesystem::path& path, int rate, double seconds) {
    writeTonesFile(path, rate, {{seconds, 440}});
}

/// What the virtual sound card played since the capture began: its first channel.
struct Heard {
    double rate = 0;
    std::vector<float> samples;
};

Heard capturedSound(AppProcess& app) {
    const QJsonObject answer = app.request({{"op", "capture"}});
    EXPECT_TRUE(answer["ok"].toBool()) << QJsonDocument(answer).toJson().toStdString();
    Heard h;
    h.rate = answer["rate"].toDouble();
    const QByteArray bytes = QByteArray::fromBase64(answer["samples"].toString().toLatin1());
    h.samples.resize(std::size_t(bytes.size()) / 4);
    for (std::size_t k = 0; k < h.samples.size(); ++k) {
        std::uint32_t u = 0;
        for (int b = 0; b < 4; ++b)
            u |= std::uint32_t(std::uint8_t(bytes[qsizetype(4 * k + b)])) << (8 * b);
        std::memcpy(&h.samples[k], &u, sizeof u);
    }
    return h;
}

/// How much of a stretch of sound is a sine of that frequency: the level of the best fitting
/// sine over the stretch's own level (1 for a pure tone of it, near 0 for another tone).
double toneShare(const float* x, std::size_t n, double rate, double hertz) {
    double c = 0, s = 0, energy = 0;
    for (std::size_t k = 0; k < n; ++k) {
        c += x[k] * std::cos(2 * M_PI * hertz * double(k) / rate);
        s += x[k] * std::sin(2 * M_PI * hertz * double(k) / rate);
        energy += double(x[k]) * x[k];
    }
    if (n == 0 || energy <= 0)
        return 0;
    const double amplitude = 2 * std::sqrt(c * c + s * s) / double(n);
    return (amplitude / std::sqrt(2.0)) / std::sqrt(energy / double(n));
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
    // 440 Hz between where the handles will be (0.3 s and 5.0 s), 880 Hz outside them.
    writeTonesFile(world.root() / "home" / "song.wav", 22050, {{0.3, 880}, {4.7, 440}, {1.0, 880}});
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

    // The selection plays through the sound card to its end, and only the selection: as long
    // as it, all of it the selection's tone, none of it the tone outside the handles.
    ASSERT_TRUE(app->request({{"op", "capture"}, {"start", true}})["ok"].toBool());
    ASSERT_TRUE(app->tap("playButton"));
    app->waitFor([](const Screen& x) { return x.text("playButton") == "Stop"; });
    bool ended = false;
    app->waitFor(
        [&](const Screen& x) {
            return x.text("playButton") == "Play" && app->audio()["outputStreams"].toInt() == 0;
        },
        seconds(30), &ended);
    ASSERT_TRUE(ended) << "the selection did not play to its end";
    const Heard played = capturedSound(*app);
    ASSERT_GT(played.rate, 0);
    float peak = 0;
    for (float v : played.samples)
        peak = std::max(peak, std::fabs(v));
    ASSERT_GT(peak, 0.01f) << "nothing reached the sound card";
    const auto loud = [&](float v) { return std::fabs(v) > peak / 4; };
    const auto first = std::find_if(played.samples.begin(), played.samples.end(), loud);
    const auto last = std::find_if(played.samples.rbegin(), played.samples.rend(), loud).base();
    const double heardSeconds = double(last - first) / played.rate;
    EXPECT_NEAR(heardSeconds, 4.7, 0.05);
    const auto middle = std::size_t(first - played.samples.begin()) + std::size_t(played.rate / 2);
    const auto middleLength = std::size_t(last - first) - std::size_t(played.rate);
    EXPECT_GT(toneShare(&played.samples[middle], middleLength, played.rate, 440), 0.95);
    // Every 50 ms of what was heard, from the first sound to the last, is the selection's tone.
    const auto window = std::size_t(played.rate / 20);
    int outside = 0;
    for (auto at = std::size_t(first - played.samples.begin());
         at + window <= std::size_t(last - played.samples.begin()); at += window) {
        if (toneShare(&played.samples[at], window, played.rate, 880) >
            toneShare(&played.samples[at], window, played.rate, 440))
            ++outside;
    }
    EXPECT_EQ(outside, 0) << "stretches of 50 ms from outside the handles were heard";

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

TEST(ToneMaker, TheMoreScreenEndsWithTheRowThatOpensTheChooser) {
    E2eWorld world;
    writeToneFile(world.root() / "home" / "song.wav", 8000, 2.0);
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    ASSERT_TRUE(app->tapRow(kMore));
    Screen s = app->expectScreen("ListViewController", "More");
    s = app->waitFor([](const Screen& x) { return x.rowCount() == 4; });
    ASSERT_EQ(s.rowTexts().back(), kMakerRow);
    ASSERT_TRUE(app->tapRow(3));
    chooseByKeys(*app, "song.wav");
    app->expectScreen("ToneMakerViewController", "Make a tone");
    s = app->waitFor([](const Screen& x) { return contains(x.text("selectionLength"), "0:02.0"); });
    EXPECT_EQ(spoken(s), "Start at 0:00.0");
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST(ToneMaker, AServerWithoutExtensionsShowsNoRow) {
    E2eWorld world(E2eWorld::Server::Running, {"--without-extensions"});
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows - 1); // no Search row either
    ASSERT_TRUE(app->tapRow(kMyStuff - 1));
    app->expectScreen("ListViewController", "My Stuff");
    Screen s = app->waitFor([](const Screen& x) { return x.has("emptyListText"); });
    EXPECT_TRUE(s.rowTexts().empty());
    ASSERT_TRUE(app->back());
    waitForMainMenu(*app, kMainRows - 1);
    ASSERT_TRUE(app->tapRow(kMore - 1));
    app->expectScreen("ListViewController", "More");
    s = app->waitFor([](const Screen& x) { return x.rowCount() != -1; });
    EXPECT_EQ(s.rowTexts(),
              (std::vector<std::string>{"About", "Wallpaper survey", "Large categories"}));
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
