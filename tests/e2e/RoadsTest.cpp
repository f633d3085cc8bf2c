// The roads a user takes through the app, on the real program against the reference server
// and its demo catalogue. Each test starts a fresh world (server, empty home) and launches the
// app; every step is a tap, a keystroke or a reading of the screen.

#include "AppSession.h"
#include "MailServerProcess.h"
#include "NginxProcess.h"

#include <QByteArray>
#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// Rows of the tone category "Ringtones".
constexpr int kRingtoneRows = 9;
constexpr int kCathedral = 4;

const char* const kAnnCard = "BEGIN:VCARD\r\n"
                             "VERSION:3.0\r\n"
                             "FN:Ann Friend\r\n"
                             "N:Friend;Ann;;;\r\n"
                             "EMAIL;TYPE=home:ann@example.net\r\n"
                             "TEL;TYPE=cell:+15550100\r\n"
                             "END:VCARD\r\n";

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

/// Opens a row of the main menu and waits for the screen of that class and title.
Screen open(AppProcess& app, int row, const std::string& screenClass, const std::string& title) {
    EXPECT_TRUE(app.tapRow(row));
    return app.expectScreen(screenClass, title);
}

/// Waits for the newest alert and answers it with its first button; returns its message.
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

double outputFrames(AppProcess& app) {
    return app.audio()["outputFrames"].toDouble();
}

/// Sound reaches the virtual sound card: more frames are played than before, and not silence.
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

/// From the action sheet of the first tone in My Stuff, shares it with Ann, picked from the
/// address book; returns the confirmation the app shows.
std::string shareFirstOfMyStuffWithAnn(AppProcess& app) {
    Screen s;
    open(app, kMyStuff, "ListViewController", "My Stuff");
    app.waitFor([](const Screen& x) { return x.rowCount() > 0; });
    EXPECT_TRUE(app.tapAccessory(0));
    s = app.waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    EXPECT_EQ(s.sheetButtons(), (std::vector<std::string>{"Download It", "Share It", "Cancel"}));
    app.screenshot("my-stuff-action-sheet");
    EXPECT_TRUE(app.pressSheet(1));
    app.expectScreen("ShareViewController");
    EXPECT_TRUE(app.tap("addressBookButton"));
    s = app.waitFor([](const Screen& x) {
        const auto rows = x.rowTexts();
        return std::find(rows.begin(), rows.end(), "Ann Friend") != rows.end();
    });
    EXPECT_TRUE(app.tapRow(0)); // Ann Friend
    s = app.waitFor([](const Screen& x) {
        return x.text("navigationTitle") == "Ann Friend" && x.rowCount() == 2;
    });
    EXPECT_EQ(s.rowTexts(),
              (std::vector<std::string>{"home   ann@example.net", "cell   +15550100"}));
    EXPECT_TRUE(app.tapRow(0)); // her address
    // She looks at the filled-in address before going on: by then the picker has slid away
    // and is gone, as it is for every user who does not type at once.
    std::this_thread::sleep_for(milliseconds(1500));
    if (!app.waitFor([](const Screen&) { return true; }, seconds(5)).raw["ok"].toBool())
        return {}; // the app is gone; the channel has said so
    s = app.waitFor([](const Screen& x) {
        return x.screen == "ShareViewController" && !x.text("toField").empty();
    });
    EXPECT_EQ(s.text("toField"), "ann@example.net") << app.log();
    EXPECT_TRUE(app.type("fromField", "Me"));
    EXPECT_TRUE(app.type("messageField", "Listen to this"));
    app.screenshot("share-screen");
    EXPECT_TRUE(app.tap("sendButton"));
    return answerAlert(app);
}

/// The picture attached to a sent message; a null image when there is none.
QImage attachedPicture(const std::string& message) {
    const std::string marker = "Content-Transfer-Encoding: base64\r\n\r\n";
    const auto start = message.find(marker);
    if (start == std::string::npos)
        return {};
    const auto end = message.find("--", start + marker.size());
    const std::string encoded = message.substr(start + marker.size(), end - start - marker.size());
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(encoded)))
        .convertToFormat(QImage::Format_RGB32);
}

/// Mean difference of the colour channels of two pictures of one size (0 to 255); 255 when
/// their sizes differ.
double meanDifference(const QImage& a, const QImage& b, int top = 0, int bottom = -1) {
    if (a.size() != b.size() || a.isNull())
        return 255;
    if (bottom < 0)
        bottom = a.height();
    double sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * (bottom - top));
}

/// From the personalise screen of a picture: writes the text, opens the picture's sheet and
/// sends it to ann@example.net with "Zorb a Friend"; returns the message the server sent.
std::string zorbToAnn(AppProcess& app, E2eWorld& world, const std::string& text, bool saveFirst) {
    EXPECT_TRUE(app.type("personalizeText", text));
    if (saveFirst)
        app.screenshot("personalize");
    EXPECT_TRUE(app.type("personalizeText", text, true));
    app.expectScreen("ZorbingPreviewController");
    if (saveFirst) {
        app.screenshot("personalize-preview");
        EXPECT_TRUE(app.tap("wpImage"));
        app.waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
        EXPECT_TRUE(app.pressSheet(1)); // Save as Wallpaper
        answerAlert(app);
    }
    EXPECT_TRUE(app.tap("wpImage"));
    const Screen s = app.waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    EXPECT_EQ(s.sheetButtons().at(0), "Zorb a Friend");
    EXPECT_TRUE(app.pressSheet(0));
    app.expectScreen("ShareViewController");
    EXPECT_TRUE(app.type("toField", "ann@example.net"));
    EXPECT_TRUE(app.type("fromField", "Me"));
    const auto before = world.sentMessages().size();
    EXPECT_TRUE(app.tap("sendButton"));
    EXPECT_EQ(answerAlert(app), "Candy Stripes was sent to ann@example.net.");
    const auto sent = world.sentMessages();
    EXPECT_EQ(sent.size(), before + 1);
    return sent.size() > before ? sent.back() : std::string();
}

class Roads : public ::testing::Test {
  protected:
    E2eWorld world;
};

} // namespace

TEST_F(Roads, FirstLaunchKeepsTheSubscriberIdAndTheNextLaunchSendsTheStartUpRequest) {
    const fs::path idFile = world.documents() / "subscriberid";
    {
        auto app = world.launch();
        const Screen s = waitForMainMenu(*app, kMainRows);
        ASSERT_EQ(s.rowCount(), kMainRows) << app->log();
        EXPECT_EQ(s.rowTexts().front(), "Search");
        app->screenshot("root-list");
        EXPECT_EQ(world.requestsOf(0), 1);
        EXPECT_EQ(world.requestsOf(1), 0);
        EXPECT_EQ(app->quit(), 0) << app->log();
    }
    const std::string id = readFile(idFile);
    EXPECT_TRUE(std::regex_match(id, std::regex("[a-z2-7]{26}\\s*")))
        << "subscriber id file holds \"" << id << "\"";

    auto app = world.launch();
    const Screen s = waitForMainMenu(*app, kMainRows);
    EXPECT_EQ(s.rowCount(), kMainRows) << app->log();
    EXPECT_EQ(world.requestsOf(0), 1) << "a known subscriber asked for a new id";
    EXPECT_EQ(world.requestsOf(1), 1);
    EXPECT_EQ(readFile(idFile), id);
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, EveryCommandTypeOpensItsScreen) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);

    struct Road {
        int row;
        const char* screen;
        const char* title;
        std::function<void(const Screen&)> check;
        const char* screenshot = nullptr;
    };
    const std::vector<Road> roads = {
        {kRingtones, "ListViewController", "Ringtones",
         [](const Screen& s) { EXPECT_EQ(s.rowTexts().at(0), "Morning Bells"); }},
        {kWallpapers, "ListViewController", "Wallpapers",
         [](const Screen& s) { EXPECT_GT(s.rowCount(), 12); }},
        {kThemes, "ListViewController", "Themes",
         [](const Screen& s) { EXPECT_EQ(s.rowTexts().at(0), "Classic rings"); }},
        // Nobody picked a favourite or kept a tone yet: each list says what belongs in it and
        // how it gets there.
        {kFavourites, "ListViewController", "Favourites",
         [](const Screen& s) {
             EXPECT_EQ(s.rowCount(), 0);
             EXPECT_EQ(s.text("emptyListText"),
                       "You have no favourites yet. The tones and pictures you mark with the "
                       "heart are listed here.");
         },
         "favourites-empty"},
        // Nothing kept yet: only the row that makes a tone from a file (the text of an empty
        // list is seen beside a server that takes no such tones, ToneMakerTest).
        {kMyStuff, "ListViewController", "My Stuff",
         [](const Screen& s) {
             EXPECT_EQ(s.rowTexts(), std::vector<std::string>{"Make a tone from a file"});
             EXPECT_FALSE(s.has("emptyListText"));
         },
         "my-stuff-empty"},
        {kSurvey, "SurveyViewController", "Quick survey",
         [](const Screen& s) {
             EXPECT_EQ(s.text("promptTextView"), "Which tones do you like best?");
         }},
        {kFeedback, "FeedbackViewController", "Send feedback",
         [](const Screen& s) {
             EXPECT_TRUE(contains(s.text("prompt"), "What should we add next?"));
         }},
        {kMore, "ListViewController", "More",
         [](const Screen& s) {
             EXPECT_EQ(s.rowTexts(),
                       (std::vector<std::string>{"About", "Wallpaper survey", "Large categories",
                                                 "Make a tone from a file"}));
         }},
        {kHelp, "TextDisplayItemController", "Help",
         [](const Screen& s) {
             EXPECT_TRUE(contains(s.text("helpTextView"), "Welcome to Quilloras"));
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.title);
        const Screen s = open(*app, road.row, road.screen, road.title);
        // The screen's own reply has arrived: its content is up (rows or texts).
        const Screen filled = app->waitFor([&](const Screen& x) {
            return x.title == road.title &&
                   (x.rowCount() != -1 || road.screen != std::string("ListViewController"));
        });
        road.check(filled);
        if (road.screenshot)
            app->screenshot(road.screenshot);
        EXPECT_TRUE(filled.alerts().isEmpty()) << filled.alertMessage();
        ASSERT_TRUE(app->back());
        waitForMainMenu(*app, kMainRows);
    }

    // Every row of the main menu leads somewhere, Search first: the ticker, which has no
    // screen, sits in the test submenu, where a tap leaves the list up.
    const std::vector<std::string> mainRows = waitForMainMenu(*app, kMainRows).rowTexts();
    const std::vector<std::string> expected = {
        "Search",   "Ringtones",    "Wallpapers",    "Themes", "Favourites",
        "My Stuff", "Quick survey", "Send feedback", "More",   "Help"};
    ASSERT_LE(mainRows.size(), expected.size());
    EXPECT_TRUE(std::equal(mainRows.begin(), mainRows.end(), expected.begin())) << mainRows.size();
    open(*app, kSearch, "SearchViewController", "Search");
    ASSERT_TRUE(app->back());
    waitForMainMenu(*app, kMainRows);
    open(*app, kMore, "ListViewController", "More");
    ASSERT_TRUE(app->tapRow(2));
    Screen large = app->expectScreen("ListViewController", "Large categories");
    EXPECT_EQ(large.rowTexts(), (std::vector<std::string>{"10,000 tones", "2,000 pictures",
                                                          "Unsupported", "Search"}));
    ASSERT_TRUE(app->tapRow(2));
    large = app->expectScreen("ListViewController", "Large categories");
    EXPECT_EQ(large.raw["stack"].toArray().size(), 3);
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, ALongPictureCategoryPagesToItsEnd) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    Screen s = open(*app, kWallpapers, "ListViewController", "Wallpapers");
    s = app->waitFor([](const Screen& x) { return x.rowCount() > 0; });

    // 66 pictures, 12 a page: the load-more row (section 1) follows the held rows until the end.
    const int pageSize = 12, total = 66;
    int held = 0;
    for (int page = 1; page <= 10; ++page) {
        const int expected = std::min(page * pageSize, total);
        const bool more = expected < total;
        s = app->waitFor(
            [&](const Screen& x) { return x.rowCount() == expected + (more ? 1 : 0); });
        ASSERT_EQ(s.rowCount(), expected + (more ? 1 : 0)) << "page " << page;
        held = expected;
        if (page == 1) {
            ASSERT_TRUE(app->scrollTo(0, 1));
            app->screenshot("picture-category-load-more");
        }
        if (!more)
            break;
        ASSERT_TRUE(app->tapRow(0, 1)); // the load-more row
    }
    EXPECT_EQ(held, total);
    EXPECT_EQ(world.requestsOf(4), 6); // one request a page
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, ATonePlaysInPlaceAndIsSentToOneself) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    open(*app, kRingtones, "ListViewController", "Ringtones");
    app->waitFor([](const Screen& s) { return s.rowCount() == 9; });

    // Preview in place: the playback panel shows the tone and the sound card plays it.
    const double before = outputFrames(*app);
    ASSERT_TRUE(app->tapRow(0));
    Screen s =
        app->waitFor([](const Screen& x) { return x.text("playingTitle") == "Morning Bells"; });
    EXPECT_EQ(s.text("playingTitle"), "Morning Bells");
    EXPECT_TRUE(soundPlays(*app, before)) << QJsonDocument(app->audio()).toJson().toStdString();
    app->screenshot("tone-category-playback");

    // Send to oneself: the first time asks for the address, then the server mails it.
    ASSERT_TRUE(app->tap("downloadButton"));
    app->expectScreen("EMailPromptViewController", "Input E-Mail");
    ASSERT_TRUE(app->type("EMailAddress", "me@example.org"));
    app->screenshot("email-prompt");
    ASSERT_TRUE(app->type("EMailAddress", "me@example.org", true));
    EXPECT_EQ(answerAlert(*app), "Morning Bells was sent to me@example.org.");
    EXPECT_TRUE(contains(readFile(world.documents() / "emailFile.txt"), "me@example.org"));
    auto sent = world.sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(contains(sent[0], "To: <me@example.org>"));

    // The second time the kept address is offered.
    ASSERT_TRUE(app->tap("downloadButton"));
    s = app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); });
    EXPECT_EQ(s.alertMessage(), "Send tone to: me@example.org?");
    ASSERT_TRUE(app->pressAlert(1)); // Send
    EXPECT_EQ(answerAlert(*app), "Morning Bells was sent to me@example.org.");
    EXPECT_EQ(world.sentMessages().size(), 2u);

    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, AVoiceToneKeptIsSentToAContact) {
    world.addContact("ann.vcf", kAnnCard);
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    open(*app, kRingtones, "ListViewController", "Ringtones");
    app->waitFor([](const Screen& s) { return s.rowCount() == kRingtoneRows; });

    // The microphone of a tone: Next waits for a recording (the theme alone is nobody's voice
    // tone); a short one, then Next and Save keep it in My Stuff.
    ASSERT_TRUE(app->tapAccessory(0));
    Screen r = app->expectScreen("RecordViewController", "Morning Bells");
    EXPECT_FALSE(r.widget("navigationRightButton")["enabled"].toBool());
    ASSERT_TRUE(app->tap("recordButton"));
    app->waitFor([](const Screen& x) { return x.text("timeElapsed") == "0:01"; });
    ASSERT_TRUE(app->tap("recordButton"));
    app->waitFor([](const Screen& x) { return !x.has("recordingText"); });
    ASSERT_TRUE(app->rightButton()); // Next
    app->expectScreen("PlaybackViewController", "Preview");
    ASSERT_TRUE(app->rightButton()); // Save
    Screen s = app->waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    ASSERT_EQ(s.sheetButtons(),
              (std::vector<std::string>{"Download It", "Share It", "Save", "Cancel"}));
    ASSERT_TRUE(app->pressSheet(2));
    EXPECT_EQ(answerAlert(*app), "Item Saved to My Stuff");
    EXPECT_EQ(world.requestsOf(3), 1);   // the debit
    EXPECT_EQ(world.requestsOf(135), 1); // the voice tone created
    waitForMainMenu(*app, kMainRows);

    const std::string message = shareFirstOfMyStuffWithAnn(*app);
    EXPECT_TRUE(contains(message, "ann@example.net")) << message;
    const auto sent = world.sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(contains(sent[0], "To: <ann@example.net>"));
    EXPECT_TRUE(contains(sent[0], "Listen to this"));
    EXPECT_TRUE(contains(sent[0], "Morning Bells"));
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, AVoiceToneIsRecordedOverAToneNamedAndKeptInMyStuff) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    open(*app, kRingtones, "ListViewController", "Ringtones");
    Screen s = app->waitFor([](const Screen& x) { return x.rowCount() == kRingtoneRows; });
    EXPECT_EQ(s.accessoryName(kCathedral), "Record over Cathedral");

    // A tap on the row still previews the tone in place.
    ASSERT_TRUE(app->tapRow(kCathedral));
    s = app->waitFor([](const Screen& x) { return x.text("playingTitle") == "Cathedral"; });
    EXPECT_EQ(s.screen, "ListViewController");

    // Its microphone opens the record screen over that tone as its theme.
    ASSERT_TRUE(app->tapAccessory(kCathedral));
    s = app->expectScreen("RecordViewController", "Cathedral");
    EXPECT_EQ(s.text("timeRemaining"), "0:15");
    EXPECT_EQ(world.requestsOf(134), 1); // the recording limits of the theme

    // Record from the (virtual) microphone for a while, then stop.
    const double heardBefore = app->audio()["inputFrames"].toDouble();
    ASSERT_TRUE(app->tap("recordButton"));
    s = app->waitFor([](const Screen& x) { return x.has("recordingText"); });
    EXPECT_TRUE(s.has("recordingText"));
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_GT(app->audio()["inputFrames"].toDouble(), heardBefore)
        << "the microphone was not heard";
    EXPECT_GT(app->state().widget("progressBar")["value"].toInt(), 0);
    app->screenshot("record-recording");
    ASSERT_TRUE(app->tap("recordButton"));
    s = app->waitFor([](const Screen& x) { return !x.has("recordingText"); });
    EXPECT_FALSE(s.has("recordingText"));

    // Listen to the recording.
    const double before = outputFrames(*app);
    ASSERT_TRUE(app->tap("playButton"));
    EXPECT_TRUE(soundPlays(*app, before)) << QJsonDocument(app->audio()).toJson().toStdString();

    // Next uploads it; the preview plays the voice mixed over the theme.
    ASSERT_TRUE(app->rightButton());
    s = app->expectScreen("PlaybackViewController", "Preview");
    EXPECT_TRUE(contains(world.serverLog(), "/upload")) << world.serverLog();
    EXPECT_EQ(s.text("textField"), "Cathedral");

    // Name it and keep it: the server creates the voice tone (like-it) and debits it.
    ASSERT_TRUE(app->type("textField", "My Cathedral"));
    app->screenshot("tone-preview");
    ASSERT_TRUE(app->rightButton()); // Save
    s = app->waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    ASSERT_TRUE(app->pressSheet(2)); // Save
    EXPECT_EQ(answerAlert(*app), "Item Saved to My Stuff");
    EXPECT_EQ(world.requestsOf(135), 1);
    EXPECT_EQ(world.requestsOf(3), 1);

    // Back on the main menu; My Stuff holds the new tone, which plays.
    waitForMainMenu(*app, kMainRows);
    open(*app, kMyStuff, "ListViewController", "My Stuff");
    s = app->waitFor([](const Screen& x) { return x.rowCount() == 2; });
    ASSERT_EQ(s.rowTexts(), (std::vector<std::string>{"My Cathedral", "Make a tone from a file"}));
    EXPECT_FALSE(s.has("emptyListText"));
    const double heard = outputFrames(*app);
    ASSERT_TRUE(app->tapRow(0));
    EXPECT_TRUE(soundPlays(*app, heard));
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, APersonalisedWallpaperIsSavedIntoThePicturesDirectory) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    open(*app, kWallpapers, "ListViewController", "Wallpapers");
    app->waitFor([](const Screen& s) { return s.rowCount() > 0; });
    ASSERT_TRUE(app->tapRow(0));
    app->expectScreen("PersonalizeViewController");
    ASSERT_TRUE(app->type("personalizeText", "Hi Ann", true));
    app->expectScreen("ZorbingPreviewController");
    ASSERT_TRUE(app->tap("wpImage"));
    const Screen s = app->waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    const auto buttons = s.sheetButtons();
    const auto save = std::find(buttons.begin(), buttons.end(), "Save as Wallpaper");
    ASSERT_NE(save, buttons.end());
    ASSERT_TRUE(app->pressSheet(static_cast<int>(save - buttons.begin())));
    const std::string said = answerAlert(*app);

    std::vector<fs::path> saved;
    for (const auto& e : fs::directory_iterator(world.pictures()))
        saved.push_back(e.path());
    ASSERT_EQ(saved.size(), 1u);
    // The alert says where the picture went.
    EXPECT_EQ(said, "Image saved to Photos. Scale and resize the image to your liking.\nIt is in "
                    "the folder ~/Pictures, as " +
                        saved[0].filename().string() + ".");
    EXPECT_GT(fs::file_size(saved[0]), 1000u);
    // The server drew the personal text on this picture: the download asked for it.
    EXPECT_TRUE(contains(world.serverLog(), "request=2 "));
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, TheSurveyIsAnsweredAndFeedbackIsSent) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    Screen s = open(*app, kSurvey, "SurveyViewController", "Quick survey");
    ASSERT_TRUE(app->pick("pickerView", 2)); // Classic phone rings
    s = app->waitFor(
        [](const Screen& x) { return x.widget("pickerView")["selected"].toInt() == 2; });
    app->screenshot("survey");
    ASSERT_TRUE(app->rightButton());
    EXPECT_EQ(answerAlert(*app), "Thanks! Your answer has been counted.");
    EXPECT_EQ(world.requestsOf(9), 1);
    app->waitFor([](const Screen& x) { return x.title == "Main Menu"; });
    if (app->state().title != "Main Menu")
        app->back();
    waitForMainMenu(*app, kMainRows);

    open(*app, kFeedback, "FeedbackViewController", "Send feedback");
    ASSERT_TRUE(app->type("feedback", "More bells, please."));
    ASSERT_TRUE(app->rightButton());
    EXPECT_EQ(answerAlert(*app), "Thank you! We read every message.");
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, TheHelpPageAndTheSoundboard) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    Screen s = open(*app, kHelp, "TextDisplayItemController", "Help");
    // The page is the server's text with the version filled in.
    EXPECT_TRUE(contains(s.text("helpTextView"), "Welcome to Quilloras 0.1.0"))
        << s.text("helpTextView");
    app->screenshot("text-page");
    ASSERT_TRUE(app->back());
    waitForMainMenu(*app, kMainRows);

    // Each soundboard button plays its sound effect.
    for (const char* button : {"jingliesButton01", "jingliesButton02", "jingliesButton03"}) {
        SCOPED_TRACE(button);
        const double before = outputFrames(*app);
        ASSERT_TRUE(app->tap(button));
        EXPECT_TRUE(soundPlays(*app, before));
    }
    // Each tap reached the action of its own screen, and nothing else answered it.
    EXPECT_FALSE(contains(app->fullLog(), "no action")) << app->log();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, AWallpaperIsSentToAFriend) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    open(*app, kWallpapers, "ListViewController", "Wallpapers");
    app->waitFor([](const Screen& s) { return s.rowCount() > 1; });
    ASSERT_TRUE(app->tapRow(1)); // Deep Sea, a picture without personal text
    app->expectScreen("ZorbingPreviewController");
    app->screenshot("wallpaper-preview");
    ASSERT_TRUE(app->tap("wpImage"));
    Screen s = app->waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    app->screenshot("wallpaper-preview-sheet");
    ASSERT_EQ(s.sheetButtons().at(0), "Zorb a Friend");
    ASSERT_TRUE(app->pressSheet(0));
    app->expectScreen("ShareViewController");
    ASSERT_TRUE(app->type("toField", "ann@example.net"));
    ASSERT_TRUE(app->type("fromField", "Me"));
    ASSERT_TRUE(app->tap("sendButton"));
    EXPECT_EQ(answerAlert(*app), "Deep Sea was sent to ann@example.net.");
    const auto sent = world.sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(contains(sent[0], "To: <ann@example.net>"));
    EXPECT_TRUE(contains(sent[0], "Content-Type: image/")); // the picture is attached
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, APersonalisedWallpaperReachesAFriendWithItsText) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    open(*app, kWallpapers, "ListViewController", "Wallpapers");
    app->waitFor([](const Screen& s) { return s.rowCount() > 2; });
    ASSERT_TRUE(app->tapRow(2)); // Candy Stripes, a picture for a personal text
    app->expectScreen("PersonalizeViewController");
    const std::string personal = zorbToAnn(*app, world, "Hi Ann", true);

    // The same picture without a text, for comparison.
    app->expectScreen("ZorbingPreviewController"); // the sent form has closed
    ASSERT_TRUE(app->back());                      // to the personalise screen
    app->expectScreen("PersonalizeViewController");
    const std::string plain = zorbToAnn(*app, world, "", false);

    std::vector<fs::path> saved;
    for (const auto& e : fs::directory_iterator(world.pictures()))
        saved.push_back(e.path());
    ASSERT_EQ(saved.size(), 1u);
    // The preview of this picture is the whole picture, saved as it was shown.
    const QImage preview =
        QImage(QString::fromStdString(saved[0].string())).convertToFormat(QImage::Format_RGB32);
    const QImage sentPersonal = attachedPicture(personal);
    const QImage sentPlain = attachedPicture(plain);
    ASSERT_FALSE(preview.isNull());
    ASSERT_EQ(sentPersonal.size(), preview.size());
    ASSERT_EQ(sentPlain.size(), preview.size());

    // The friend gets the picture the user made: it matches the preview (but for the JPEG's
    // loss) and differs from the plain picture where the text is.
    EXPECT_LT(meanDifference(sentPersonal, preview), 3.0);
    // The text stands around two thirds of the height.
    EXPECT_GT(meanDifference(sentPlain, preview, preview.height() * 2 / 3 - 20,
                             preview.height() * 2 / 3 + 20),
              10.0);
    EXPECT_TRUE(contains(world.serverLog(), "request=136 "));
    EXPECT_EQ(app->quit(), 0) << app->log();
}

// The same road with the server delivering its mail to a real mail server: the friend's
// mailbox gets the message the server queued, attachment and all, byte for byte.
TEST(MailRoads, APersonalisedWallpaperArrivesInTheFriendsMailbox) {
    testing_process::MailServerProcess mail({});
    E2eWorld world(E2eWorld::Server::Running,
                   {"--smtp", "smtp://127.0.0.1:" + std::to_string(mail.port()), "--smtp-insecure",
                    "--smtp-poll", "0.1", "--mail-from", "gifts@quilloras.test"});
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    open(*app, kWallpapers, "ListViewController", "Wallpapers");
    app->waitFor([](const Screen& s) { return s.rowCount() > 2; });
    ASSERT_TRUE(app->tapRow(2)); // Candy Stripes, a picture for a personal text
    app->expectScreen("PersonalizeViewController");
    const std::string queued = zorbToAnn(*app, world, "Hi Ann", true);
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(app->quit(), 0) << app->log();

    std::vector<std::string> arrived;
    for (int i = 0; i < 3000 && arrived.empty(); ++i) {
        arrived = mail.messages();
        if (arrived.empty())
            std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_EQ(arrived.size(), 1u) << mail.log() << world.serverLog();
    // The Maildir keeps LF line ends; the message is otherwise the one queued, after the
    // mail server's trace headers.
    auto lf = [](std::string text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                out.push_back(text[i]);
        return out;
    };
    EXPECT_TRUE(arrived[0].ends_with(lf(queued)));
    EXPECT_TRUE(contains(arrived[0], "Return-path: <gifts@quilloras.test>"));
    // And its picture is the preview the user saved (but for the JPEG's loss).
    std::string crlf;
    for (char c : arrived[0]) {
        if (c == '\n')
            crlf.push_back('\r');
        crlf.push_back(c);
    }
    std::vector<fs::path> saved;
    for (const auto& e : fs::directory_iterator(world.pictures()))
        saved.push_back(e.path());
    ASSERT_EQ(saved.size(), 1u);
    const QImage preview =
        QImage(QString::fromStdString(saved[0].string())).convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(meanDifference(attachedPicture(crlf), preview), 3.0);
}

namespace {

std::string accessibleName(const Screen& s, const std::string& widget) {
    return s.widget(widget)["accessibleName"].toString().toStdString();
}

} // namespace

TEST_F(Roads, AToneIsAddedToTheFavouritesFromThePanelAndTakenOutAgain) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    open(*app, kRingtones, "ListViewController", "Ringtones");
    app->waitFor([](const Screen& s) { return s.rowCount() == kRingtoneRows; });
    ASSERT_TRUE(app->tapRow(0));
    Screen s = app->waitFor([](const Screen& x) {
        return x.text("playingTitle") == "Morning Bells" && x.has("favoriteButton");
    });
    EXPECT_EQ(accessibleName(s, "favoriteButton"), "Add to Favourites");
    ASSERT_TRUE(app->tap("favoriteButton"));
    s = app->waitFor([](const Screen& x) {
        return accessibleName(x, "favoriteButton") == "Remove from Favourites";
    });
    EXPECT_EQ(accessibleName(s, "favoriteButton"), "Remove from Favourites");
    app->screenshot("favourite-heart");

    // The favourites list shows it the next time it appears, and the heart there is full.
    ASSERT_TRUE(app->back());
    waitForMainMenu(*app, kMainRows);
    open(*app, kFavourites, "ListViewController", "Favourites");
    s = app->waitFor([](const Screen& x) { return x.rowCount() == 1; });
    EXPECT_EQ(s.rowTexts(), std::vector<std::string>{"Morning Bells"});
    ASSERT_TRUE(app->tapRow(0));
    s = app->waitFor([](const Screen& x) {
        return x.text("playingTitle") == "Morning Bells" &&
               accessibleName(x, "favoriteButton") == "Remove from Favourites";
    });
    ASSERT_TRUE(app->tap("favoriteButton"));
    s = app->waitFor(
        [](const Screen& x) { return accessibleName(x, "favoriteButton") == "Add to Favourites"; });
    EXPECT_EQ(accessibleName(s, "favoriteButton"), "Add to Favourites");

    ASSERT_TRUE(app->back());
    waitForMainMenu(*app, kMainRows);
    open(*app, kFavourites, "ListViewController", "Favourites");
    s = app->waitFor([](const Screen& x) { return !x.text("emptyListText").empty(); });
    EXPECT_EQ(s.rowCount(), 0);
    EXPECT_EQ(world.requestsOf(137), 2);
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, APictureIsKeptAmongTheFavouritesFromItsPreviewAndOpenedFromThere) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    // A tone first, so the list holds both kinds.
    open(*app, kRingtones, "ListViewController", "Ringtones");
    app->waitFor([](const Screen& s) { return s.rowCount() == kRingtoneRows; });
    ASSERT_TRUE(app->tapRow(0));
    app->waitFor(
        [](const Screen& x) { return accessibleName(x, "favoriteButton") == "Add to Favourites"; });
    ASSERT_TRUE(app->tap("favoriteButton"));
    app->waitFor([](const Screen& x) {
        return accessibleName(x, "favoriteButton") == "Remove from Favourites";
    });
    ASSERT_TRUE(app->back());

    waitForMainMenu(*app, kMainRows);
    open(*app, kWallpapers, "ListViewController", "Wallpapers");
    app->waitFor([](const Screen& s) { return s.rowCount() > 1; });
    ASSERT_TRUE(app->tapRow(1)); // Deep Sea
    Screen s = app->expectScreen("ZorbingPreviewController");
    EXPECT_EQ(accessibleName(s, "favoriteButton"), "Add to Favourites");
    ASSERT_TRUE(app->tap("favoriteButton"));
    s = app->waitFor([](const Screen& x) {
        return accessibleName(x, "favoriteButton") == "Remove from Favourites";
    });
    EXPECT_EQ(accessibleName(s, "favoriteButton"), "Remove from Favourites");
    app->screenshot("favourite-heart-picture");
    ASSERT_TRUE(app->back());
    app->expectScreen("ListViewController", "Wallpapers");
    ASSERT_TRUE(app->back());

    // Favourites: the tone, then the picture; the tone plays in place, the picture opens.
    waitForMainMenu(*app, kMainRows);
    open(*app, kFavourites, "ListViewController", "Favourites");
    s = app->waitFor([](const Screen& x) { return x.rowCount() == 2; });
    EXPECT_EQ(s.rowTexts(), (std::vector<std::string>{"Morning Bells", "Deep Sea"}));
    EXPECT_EQ(s.accessoryName(0), "Send or share Morning Bells");
    app->screenshot("favourites-tone-and-picture");
    ASSERT_TRUE(app->tapRow(0));
    s = app->waitFor([](const Screen& x) { return x.text("playingTitle") == "Morning Bells"; });
    EXPECT_EQ(s.screen, "ListViewController");
    ASSERT_TRUE(app->tapRow(1));
    s = app->expectScreen("ZorbingPreviewController");
    s = app->waitFor([](const Screen& x) { return x.has("favoriteButton"); });
    EXPECT_EQ(accessibleName(s, "favoriteButton"), "Remove from Favourites");
    ASSERT_TRUE(app->tap("favoriteButton"));
    app->waitFor(
        [](const Screen& x) { return accessibleName(x, "favoriteButton") == "Add to Favourites"; });

    // Back in the list it is gone; the tone stays.
    ASSERT_TRUE(app->back());
    s = app->waitFor([](const Screen& x) { return x.title == "Favourites" && x.rowCount() == 1; });
    EXPECT_EQ(s.rowTexts(), std::vector<std::string>{"Morning Bells"});
    EXPECT_EQ(world.requestsOf(137), 3);
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

namespace {

// A server of the base protocol offers no Search on the main menu: the other rows move up.
int plainRow(MainRow row) {
    return row - 1;
}

Screen plainMainMenu(AppProcess& app) {
    return app.waitFor(
        [](const Screen& s) { return s.title == "Main Menu" && s.rowCount() == kMainRows - 1; });
}

} // namespace

TEST(RoadsWithoutExtensions, AServerThatKeepsNoFavouritesGetsNoHeart) {
    E2eWorld world(E2eWorld::Server::Running, {"--without-extensions"});
    auto app = world.launch();
    plainMainMenu(*app);
    open(*app, plainRow(kRingtones), "ListViewController", "Ringtones");
    app->waitFor([](const Screen& s) { return s.rowCount() == kRingtoneRows; });
    ASSERT_TRUE(app->tapRow(0));
    const Screen s =
        app->waitFor([](const Screen& x) { return x.text("playingTitle") == "Morning Bells"; });
    EXPECT_TRUE(s.has("downloadButton"));
    EXPECT_FALSE(s.has("favoriteButton"));
    ASSERT_TRUE(app->back());

    // Nor on a picture; the favourites list is asked for as ever, and nothing more.
    plainMainMenu(*app);
    open(*app, plainRow(kWallpapers), "ListViewController", "Wallpapers");
    app->waitFor([](const Screen& x) { return x.rowCount() > 1; });
    ASSERT_TRUE(app->tapRow(1));
    EXPECT_FALSE(app->expectScreen("ZorbingPreviewController").has("favoriteButton"));
    ASSERT_TRUE(app->back());
    ASSERT_TRUE(app->back());
    plainMainMenu(*app);
    const Screen favourites = open(*app, plainRow(kFavourites), "ListViewController", "Favourites");
    EXPECT_EQ(favourites.text("emptyListText"),
              "You have no favourites yet. The tones you mark as favourites are listed here.");
    EXPECT_EQ(world.requestsOf(5), 1);
    EXPECT_EQ(world.requestsOf(137) + world.requestsOf(139), 0);
    EXPECT_TRUE(favourites.alerts().isEmpty()) << favourites.alertMessage();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, ASearchFindsTonesAndPicturesAsTheWordIsTypedPlaysOpensAndPagesThem) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    Screen s = open(*app, kSearch, "SearchViewController", "Search");
    // The keyboard is on the field at once.
    EXPECT_EQ(s.focus()["name"].toString().toStdString(), "searchField");
    EXPECT_EQ(accessibleName(s, "searchField"), "Search tones and pictures");

    // A word typed key by key: one request once the typing pauses, tones and pictures in one
    // list, whatever the case.
    ASSERT_TRUE(app->type("searchField", "MORNING"));
    s = app->waitFor([](const Screen& x) { return x.rowCount() == 3; });
    EXPECT_EQ(s.rowTexts(), (std::vector<std::string>{"Morning Bells", "Καλημέρα", "Sunrise"}));
    EXPECT_EQ(world.requestsOf(138), 1) << "one request for the whole word";
    app->screenshot("search-results");

    // A tone plays in place, in the panel with its heart.
    const double before = outputFrames(*app);
    ASSERT_TRUE(app->tapRow(0));
    s = app->waitFor([](const Screen& x) { return x.text("playingTitle") == "Morning Bells"; });
    EXPECT_TRUE(s.has("favoriteButton"));
    EXPECT_TRUE(soundPlays(*app, before));
    ASSERT_TRUE(app->tap("stopPlayButton"));

    // A picture opens its preview, and back is the same search.
    ASSERT_TRUE(app->type("searchField", "deep sea"));
    // The panel slides away with the results it played from; the new rows may come first.
    bool panelWent = false;
    s = app->waitFor(
        [](const Screen& x) {
            return x.rowTexts() == std::vector<std::string>{"Deep Sea"} && !x.has("playbackView");
        },
        std::chrono::seconds(20), &panelWent);
    EXPECT_TRUE(panelWent) << "the panel went with the results it played from";
    ASSERT_TRUE(app->tapRow(0));
    app->expectScreen("ZorbingPreviewController");
    ASSERT_TRUE(app->back());
    s = app->expectScreen("SearchViewController", "Search");
    EXPECT_EQ(s.text("searchField"), "deep sea");
    EXPECT_EQ(s.rowTexts(), std::vector<std::string>{"Deep Sea"});

    // Long results page with the load-more row, the search text going along.
    ASSERT_TRUE(app->type("searchField", "scale"));
    s = app->waitFor([](const Screen& x) { return x.rowCount() == 12 + 1; });
    EXPECT_EQ(s.rowTexts().front(), "Scale tone 1");
    ASSERT_TRUE(app->scrollTo(0, 1));
    ASSERT_TRUE(app->tapRow(0, 1));
    s = app->waitFor([](const Screen& x) { return x.rowCount() == 24 + 1; });
    EXPECT_EQ(s.rowCount(), 25);
    EXPECT_TRUE(contains(world.serverLog(), "request=138 ")) << world.serverLog();

    // Nothing found says so.
    ASSERT_TRUE(app->type("searchField", "xylophone"));
    s = app->waitFor([](const Screen& x) { return !x.text("emptyListText").empty(); });
    EXPECT_EQ(s.text("emptyListText"), "No tones or pictures match \"xylophone\".");
    EXPECT_EQ(s.rowCount(), 0);
    app->screenshot("search-empty");
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, APictureFoundBySearchIsHeartedThereAndListedInFavourites) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    open(*app, kSearch, "SearchViewController", "Search");
    ASSERT_TRUE(app->type("searchField", "deep sea"));
    Screen s = app->waitFor(
        [](const Screen& x) { return x.rowTexts() == std::vector<std::string>{"Deep Sea"}; });
    ASSERT_TRUE(app->tapRow(0));
    s = app->expectScreen("ZorbingPreviewController");
    s = app->waitFor([](const Screen& x) { return x.has("favoriteButton"); });
    EXPECT_EQ(accessibleName(s, "favoriteButton"), "Add to Favourites");
    ASSERT_TRUE(app->tap("favoriteButton"));
    app->waitFor([](const Screen& x) {
        return accessibleName(x, "favoriteButton") == "Remove from Favourites";
    });
    ASSERT_TRUE(app->back());
    s = app->expectScreen("SearchViewController", "Search");
    EXPECT_EQ(s.rowTexts(), std::vector<std::string>{"Deep Sea"});
    ASSERT_TRUE(app->back());

    waitForMainMenu(*app, kMainRows);
    open(*app, kFavourites, "ListViewController", "Favourites");
    s = app->waitFor([](const Screen& x) { return x.rowCount() == 1; });
    EXPECT_EQ(s.rowTexts(), std::vector<std::string>{"Deep Sea"});
    ASSERT_TRUE(app->tapRow(0));
    s = app->expectScreen("ZorbingPreviewController");
    s = app->waitFor([](const Screen& x) { return x.has("favoriteButton"); });
    EXPECT_EQ(accessibleName(s, "favoriteButton"), "Remove from Favourites");
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, GoingBackWhileASearchWaitsForTheServerLeavesTheAppAsItWas) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    open(*app, kSearch, "SearchViewController", "Search");
    world.stallServer();
    ASSERT_TRUE(app->type("searchField", "morning", true));
    bool searching = false;
    for (int i = 0; i < 100 && !searching; ++i) {
        searching = app->state().has("loadingView");
        if (!searching)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(searching) << app->log();
    ASSERT_TRUE(app->back());
    waitForMainMenu(*app, kMainRows);
    // The late reply finds its screen gone; the app goes on as before.
    world.resumeServer();
    open(*app, kSearch, "SearchViewController", "Search");
    Screen s = app->state();
    EXPECT_EQ(s.text("searchField"), "") << "a new search starts empty";
    EXPECT_EQ(s.rowCount(), 0);
    ASSERT_TRUE(app->type("searchField", "zoe", true));
    s = app->waitFor(
        [](const Screen& x) { return x.rowTexts() == std::vector<std::string>{"Zoë's Lullaby"}; });
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Roads, TheSearchIsUsedFromTheKeyboardAlone) {
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    // Return on the first row of the main menu opens Search, with the keyboard on its field.
    ASSERT_TRUE(app->key("Down"));
    ASSERT_TRUE(app->key("Return"));
    Screen s = app->expectScreen("SearchViewController", "Search");
    s = app->waitFor([](const Screen& x) { return x.focus()["name"].toString() == "searchField"; });
    for (const char* key : {"Z", "O", "E"})
        ASSERT_TRUE(app->key(key));
    // Return looks for it at once ("zoe" finds "Zoë"); Down goes on into the results, Return
    // plays the tone.
    ASSERT_TRUE(app->key("Return"));
    s = app->waitFor(
        [](const Screen& x) { return x.rowTexts() == std::vector<std::string>{"Zoë's Lullaby"}; });
    ASSERT_TRUE(app->key("Down"));
    s = app->waitFor([](const Screen& x) { return x.focus()["name"].toString() == "uiTableView"; });
    EXPECT_EQ(s.focus()["currentRow"].toInt(), 0);
    ASSERT_TRUE(app->key("Return"));
    s = app->waitFor([](const Screen& x) { return x.text("playingTitle") == "Zoë's Lullaby"; });
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST(RoadsWithoutExtensions, ASearchCommandOpensNothingWhereTheServerDoesNotSearch) {
    E2eWorld world(E2eWorld::Server::Running, {"--without-extensions"});
    auto app = world.launch();
    const Screen main = plainMainMenu(*app);
    EXPECT_EQ(main.rowTexts().front(), "Ringtones") << "no Search on the main menu";
    open(*app, plainRow(kMore), "ListViewController", "More");
    ASSERT_TRUE(app->tapRow(2));
    Screen large = app->expectScreen("ListViewController", "Large categories");
    ASSERT_EQ(large.rowTexts().at(3), "Search");
    ASSERT_TRUE(app->tapRow(3));
    large = app->expectScreen("ListViewController", "Large categories");
    EXPECT_EQ(large.raw["stack"].toArray().size(), 3) << "the list stays up";
    EXPECT_EQ(world.requestsOf(138), 0);
    EXPECT_EQ(app->quit(), 0) << app->log();
}

namespace {

/// The world's server behind the shipped nginx site terminating TLS with a certificate of a
/// private CA made for this test, and the app's settings pointed at nginx's https:// port. With
/// `trusted` the settings name the CA (for that server only); without it the app has only the
/// machine's own store, which knows nothing of it.
class OverTls {
  public:
    OverTls(E2eWorld& world, const char* certificate, bool trusted) {
        const fs::path dir = world.root() / "tls";
        fs::create_directories(dir);
        EXPECT_EQ(std::system(("'" QUILLORAS_PRIVATE_CA "' '" + dir.string() + "'").c_str()), 0);
        nginx_ = std::make_unique<testing_process::NginxProcess>(
            std::vector<int>{world.port()}, 1,
            testing_process::NginxProcess::Tls{dir / certificate, dir / "key.pem"});
        EXPECT_TRUE(nginx_->waitUntilListening()) << nginx_->errorLog();
        const fs::path settings =
            world.root() / "resources" / "WallpaperRingtoneBaseProperties.plist";
        std::string plist = readFile(settings);
        const std::string plain = "http://127.0.0.1:" + std::to_string(world.port()) + "/";
        const std::string tls = "https://127.0.0.1:" + std::to_string(nginx_->tlsPort()) + "/";
        for (std::size_t at; (at = plist.find(plain)) != std::string::npos;)
            plist.replace(at, plain.size(), tls);
        if (trusted)
            plist.replace(plist.rfind("</dict>"), 7,
                          "\t<key>serverCAFile</key>\n\t<string>" + (dir / "ca.pem").string() +
                              "</string>\n</dict>");
        std::ofstream(settings, std::ios::binary) << plist;
    }
    std::string accessLog() const { return nginx_->accessLog(); }

  private:
    std::unique_ptr<testing_process::NginxProcess> nginx_;
};

} // namespace

// The user's road with the app talking to its server over HTTPS only: start-up, a category, a
// tone previewed in place, a wallpaper shown and sent to a friend, every exchange through nginx's
// TLS side.
TEST(RoadsOverHttps, AToneAndAWallpaperComeOverTlsAndTheWallpaperIsSent) {
    E2eWorld world;
    OverTls tls(world, "cert.pem", true);
    auto app = world.launch();
    waitForMainMenu(*app, kMainRows);
    open(*app, kRingtones, "ListViewController", "Ringtones");
    app->waitFor([](const Screen& s) { return s.rowCount() == kRingtoneRows; });
    const double before = outputFrames(*app);
    ASSERT_TRUE(app->tapRow(0));
    app->waitFor([](const Screen& x) { return x.text("playingTitle") == "Morning Bells"; });
    EXPECT_TRUE(soundPlays(*app, before));
    ASSERT_TRUE(app->tap("navigationBackButton"));
    waitForMainMenu(*app, kMainRows);

    open(*app, kWallpapers, "ListViewController", "Wallpapers");
    app->waitFor([](const Screen& s) { return s.rowCount() > 1; });
    ASSERT_TRUE(app->tapRow(1)); // Deep Sea
    app->expectScreen("ZorbingPreviewController");
    ASSERT_TRUE(app->tap("wpImage"));
    Screen s = app->waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    ASSERT_EQ(s.sheetButtons().at(0), "Zorb a Friend");
    ASSERT_TRUE(app->pressSheet(0));
    app->expectScreen("ShareViewController");
    ASSERT_TRUE(app->type("toField", "ann@example.net"));
    ASSERT_TRUE(app->type("fromField", "Me"));
    ASSERT_TRUE(app->tap("sendButton"));
    EXPECT_EQ(answerAlert(*app), "Deep Sea was sent to ann@example.net.");
    EXPECT_EQ(world.sentMessages().size(), 1u);
    EXPECT_EQ(app->quit(), 0) << app->log();

    // Everything went through TLS: start-up, the two categories, the tone, the picture, the gift.
    const std::string log = tls.accessLog();
    for (const char* request : {"requestid=0", "requestid=4", "requestid=136"})
        EXPECT_TRUE(contains(log, request)) << request << "\n" << log;
    EXPECT_GE(std::count(log.begin(), log.end(), '\n'), 5) << log;
}

// A certificate the app cannot verify (an issuer it does not know, another host's name, expired):
// the start-up alert says so, and nothing reaches the server behind nginx.
TEST(RoadsOverHttps, ACertificateThatCannotBeVerifiedSaysSoAndSendsNothing) {
    struct Case {
        const char* name;
        const char* certificate;
        bool trusted;
    };
    for (const Case& c : {Case{"an issuer the app does not know", "cert.pem", false},
                          Case{"another host's name", "wrong-name.pem", true},
                          Case{"expired", "expired.pem", true}}) {
        SCOPED_TRACE(c.name);
        E2eWorld world;
        OverTls tls(world, c.certificate, c.trusted);
        auto app = world.launch();
        bool matched = false;
        const Screen s = app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); },
                                      seconds(30), &matched);
        ASSERT_TRUE(matched) << app->log();
        EXPECT_TRUE(contains(s.alertMessage(), "certificate could not be verified"))
            << s.alertMessage();
        EXPECT_EQ(world.requestsOf(0), 0) << world.serverLog();
        EXPECT_EQ(tls.accessLog(), "");
        app->expectExit();
        ASSERT_TRUE(app->pressAlert(0)); // OK ends the app
        app->waitForExit();
    }
}
