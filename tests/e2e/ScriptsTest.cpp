// Texts in several scripts typed into the real window, read back from what the reference
// server received: its drawing of the personal text, its database and its outbox read by
// Python's standard mail parser. And a wallpaper that cannot be made or saved says why.

#include "AppSession.h"

#include "HttpClient.h"
#include "ReadMail.h"
#include "UrlCoding.h"

#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace fs = std::filesystem;

namespace {

const std::string kPersonalText = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, Zo\xc3\xab "
                                  "\xf0\x9f\x8e\x89 \xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81"
                                  "\xa1\xe3\x81\xaf"; // Привет, Zoë 🎉 こんにちは: 19 characters
const std::string kFeedbackText =
    "\xce\x9a\xce\xb1\xce\xbb\xce\xae \xce\xb4\xce\xbf\xcf\x85\xce\xbb"
    "\xce\xb5\xce\xb9\xce\xac! \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 "
    "\xf0\x9f\x91\x8d"; // Καλή δουλειά! مرحبا 👍
const std::string kSender = "Zo\xc3\xab M\xc3\xbcller";
const std::string kMessage = "Gr\xc3\xbc\xc3\x9f"
                             "e aus K\xc3\xb6ln! \xd7\xa9\xd7\x9c\xd7\x95"
                             "\xd7\x9d \xf0\x9f\x8e\x89"; // Grüße aus Köln! שלום 🎉

class Scripts : public ::testing::Test {
  protected:
    /// The app on the main menu, then on the wallpaper category.
    std::unique_ptr<AppProcess> wallpapers() {
        auto app = world.launch();
        app->waitFor([](const Screen& s) { return s.title == "Main Menu" && s.rowCount() > 1; });
        EXPECT_TRUE(app->tapRow(2)); // Wallpapers, under Search and Ringtones
        app->expectScreen("ListViewController", "Wallpapers");
        app->waitFor([](const Screen& s) { return s.rowCount() > 2; });
        return app;
    }

    /// Presses the button of the action sheet with that title.
    void pressSheetButton(AppProcess& app, const std::string& title) {
        const Screen s = app.waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
        const auto buttons = s.sheetButtons();
        const auto at = std::find(buttons.begin(), buttons.end(), title);
        ASSERT_NE(at, buttons.end()) << title;
        EXPECT_TRUE(app.pressSheet(static_cast<int>(at - buttons.begin())));
    }

    /// The message of the alert that comes up, after pressing its "OK".
    std::string alertText(AppProcess& app) {
        bool up = false;
        const Screen s =
            app.waitFor([](const Screen& x) { return !x.alerts().isEmpty(); }, {}, &up);
        EXPECT_TRUE(up) << "no alert; the app shows " << s.screen;
        if (!up)
            return {};
        app.pressAlert(0);
        app.waitFor([](const Screen& x) { return x.alerts().isEmpty(); });
        return s.alertMessage();
    }

    std::vector<fs::path> files(const fs::path& dir) const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path());
        return out;
    }

    /// What the server draws for that text on Candy Stripes, asked directly.
    QImage serverDrawing(const std::string& text) {
        const std::string base =
            "http://127.0.0.1:" + std::to_string(world.port()) + "/catalogue?requestid=";
        const HttpResult first =
            HttpClient::shared().get(base + "0&appid=e2e&versionid=1&deviceid=e2e-check");
        const auto bar = first.body.find('|', 2);
        const std::string subscriber = first.body.substr(2, bar - 2);
        const HttpResult picture = HttpClient::shared().get(
            base + "2&credits=-1&imageid=2003&extension=.png&saving=0&subscriberid=" + subscriber +
            "&rendertext=" + percentEncode(text));
        const auto png = picture.body.find("\x89PNG");
        if (png == std::string::npos)
            return {};
        return QImage::fromData(QByteArray::fromStdString(picture.body.substr(png)), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    }

    /// The feedback texts in the server's database; the server must have stopped.
    std::vector<std::string> storedFeedback() const {
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(world.database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, "SELECT text FROM feedback ORDER BY id", -1, &statement,
                               nullptr);
            while (statement && sqlite3_step(statement) == SQLITE_ROW)
                out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return out;
    }

    E2eWorld world;
};

} // namespace

TEST_F(Scripts, APersonalTextAndFeedbackInSeveralScriptsReachTheServerAsTyped) {
    auto app = wallpapers();
    ASSERT_TRUE(app->tapRow(2)); // Candy Stripes, personalised and kept as PNG
    Screen s = app->expectScreen("PersonalizeViewController");
    EXPECT_EQ(s.text("remainingCharacters"), "40 characters left");
    ASSERT_TRUE(app->type("personalizeText", kPersonalText));
    s = app->waitFor(
        [](const Screen& x) { return x.text("remainingCharacters") != "40 characters left"; });
    EXPECT_EQ(s.text("personalizeText"), kPersonalText);
    EXPECT_EQ(s.text("remainingCharacters"), "21 characters left");
    ASSERT_TRUE(app->type("personalizeText", kPersonalText, true));
    app->expectScreen("ZorbingPreviewController");
    ASSERT_TRUE(app->tap("wpImage"));
    pressSheetButton(*app, "Save as Wallpaper");
    EXPECT_EQ(alertText(*app).rfind("Image saved to Photos. Scale and resize the image to your "
                                    "liking.\nIt is in the folder ~/Pictures, as ",
                                    0),
              0u);

    // The saved picture is the server's drawing of exactly those characters.
    const auto saved = files(world.pictures());
    ASSERT_EQ(saved.size(), 1u);
    const QImage picture =
        QImage(QString::fromStdString(saved[0].string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture == serverDrawing(kPersonalText)) << "the server drew another text";
    EXPECT_FALSE(picture == serverDrawing("")) << "no text was drawn";

    ASSERT_TRUE(app->back());
    ASSERT_TRUE(app->back());
    ASSERT_TRUE(app->back());
    app->waitFor([](const Screen& x) { return x.title == "Main Menu"; });
    ASSERT_TRUE(app->tapRow(7)); // Send feedback
    app->expectScreen("FeedbackViewController");
    ASSERT_TRUE(app->type("feedback", kFeedbackText));
    ASSERT_TRUE(app->rightButton());
    EXPECT_EQ(alertText(*app), "Thank you! We read every message.");
    EXPECT_EQ(app->quit(), 0) << app->log();
    world.stopServer(); // it holds its database exclusively while it runs
    EXPECT_EQ(storedFeedback(), std::vector<std::string>{kFeedbackText});
}

TEST_F(Scripts, AWallpaperSentWithANameAndMessageInSeveralScriptsArrivesAsWritten) {
    auto app = wallpapers();
    ASSERT_TRUE(app->tapRow(1)); // Deep Sea
    app->expectScreen("ZorbingPreviewController");
    ASSERT_TRUE(app->tap("wpImage"));
    pressSheetButton(*app, "Zorb a Friend");
    app->expectScreen("ShareViewController");
    ASSERT_TRUE(app->type("fromField", kSender));
    ASSERT_TRUE(app->type("messageField", kMessage));
    // A name where the address belongs: the server's refusal quotes it, and the alert shows it
    // as written.
    ASSERT_TRUE(app->type("toField", kSender));
    ASSERT_TRUE(app->tap("sendButton"));
    EXPECT_EQ(alertText(*app),
              "The recipient \"" + kSender + "\" is neither an e-mail address nor a phone number.");
    ASSERT_TRUE(app->type("toField", "ann@example.net"));
    ASSERT_TRUE(app->tap("sendButton"));
    EXPECT_EQ(alertText(*app), "Deep Sea was sent to ann@example.net.");

    const auto sent = files(world.outbox());
    ASSERT_EQ(sent.size(), 1u);
    const std::string out = readMailAsJson(sent[0]);
    const QJsonObject mail = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    EXPECT_EQ(mail["fromName"].toString().toStdString(), kSender + " via Quilloras") << out;
    EXPECT_EQ(mail["subject"].toString().toStdString(),
              "Deep Sea, from " + kSender + " with Quilloras");
    const std::string text = mail["text"].toString().toStdString();
    EXPECT_NE(text.find("\n" + kMessage + "\n"), std::string::npos) << text;
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Scripts, AWallpaperThatCannotBeMadeOrSavedSaysWhy) {
    auto app = wallpapers();
    ASSERT_TRUE(app->tapRow(0)); // Sunrise: previewed as PNG, saved as a second JPEG download
    app->expectScreen("PersonalizeViewController");
    // The field takes no more than the server draws.
    ASSERT_TRUE(app->type("personalizeText", std::string(45, 'x')));
    Screen s = app->waitFor(
        [](const Screen& x) { return x.text("remainingCharacters") == "0 characters left"; });
    EXPECT_EQ(s.text("personalizeText"), std::string(40, 'x'));
    ASSERT_TRUE(app->type("personalizeText", "Happy day", true));
    app->expectScreen("ZorbingPreviewController");

    // The network goes away: the save says so, not that the album failed.
    world.stopServer();
    ASSERT_TRUE(app->tap("wpImage"));
    pressSheetButton(*app, "Save as Wallpaper");
    const std::string saveFailure = alertText(*app);
    EXPECT_NE(saveFailure.find("connect"), std::string::npos) << saveFailure;
    EXPECT_EQ(saveFailure.find("Photos"), std::string::npos) << saveFailure;
    EXPECT_TRUE(files(world.pictures()).empty());

    // A new preview cannot be made: the alert says why, and "OK" goes back to the text.
    ASSERT_TRUE(app->back());
    app->expectScreen("PersonalizeViewController");
    ASSERT_TRUE(app->type("personalizeText", "Happy day", true));
    const std::string previewFailure = alertText(*app);
    EXPECT_NE(previewFailure.find("connect"), std::string::npos) << previewFailure;
    s = app->expectScreen("PersonalizeViewController");
    EXPECT_EQ(s.text("personalizeText"), "Happy day");
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Scripts, AWallpaperPersonalisedInThreeScripts) {
    struct Case {
        const char* script;
        std::string text;
        const char* left;
    } cases[] = {
        {"cyrillic",
         "\xd0\xa1 \xd0\xb4\xd0\xbd\xd1\x91\xd0\xbc \xd1\x80\xd0\xbe\xd0\xb6\xd0\xb4"
         "\xd0\xb5\xd0\xbd\xd0\xb8\xd1\x8f, \xd0\x90\xd0\xbd\xd1\x8f!",
         "19 characters left"}, // С днём рождения, Аня!
        {"japanese",
         "\xe3\x81\x8a\xe8\xaa\x95\xe7\x94\x9f\xe6\x97\xa5\xe3\x81\x8a\xe3\x82\x81"
         "\xe3\x81\xa7\xe3\x81\xa8\xe3\x81\x86 \xf0\x9f\x8e\x82",
         "29 characters left"}, // お誕生日おめでとう 🎂
        {"arabic",
         "\xd8\xb9\xd9\x8a\xd8\xaf \xd9\x85\xd9\x8a\xd9\x84\xd8\xa7\xd8\xaf \xd8\xb3"
         "\xd8\xb9\xd9\x8a\xd8\xaf \xd9\x8a\xd8\xa7 \xd8\xb3\xd8\xa7\xd8\xb1\xd8\xa9",
         "18 characters left"}, // عيد ميلاد سعيد يا سارة
    };
    auto app = wallpapers();
    ASSERT_TRUE(app->tapRow(2)); // Candy Stripes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        app->expectScreen("PersonalizeViewController");
        ASSERT_TRUE(app->type("personalizeText", c.text));
        const Screen s =
            app->waitFor([&](const Screen& x) { return x.text("remainingCharacters") == c.left; });
        EXPECT_EQ(s.text("remainingCharacters"), c.left);
        app->screenshot(std::string("personalize-") + c.script);
        ASSERT_TRUE(app->type("personalizeText", c.text, true));
        const Screen preview = app->expectScreen("ZorbingPreviewController");
        EXPECT_TRUE(preview.alerts().isEmpty()) << preview.alertMessage();
        app->screenshot(std::string("wallpaper-preview-") + c.script);
        ASSERT_TRUE(app->back());
    }
    EXPECT_EQ(app->quit(), 0) << app->log();
}
