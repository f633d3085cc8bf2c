// The app against a hostile address book, as the user meets it: a contact whose address names
// more people than the one shown, and the same typed as one's own address. The real window, the
// reference server, its outbox.

#include "AppSession.h"
#include "HostileCatalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace std::chrono;

namespace {

constexpr char kMany[] = "alice@x|0|bob@y|0|carol@z";

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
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

/// No message of the outbox goes to anyone the user did not choose.
void expectNoneToTheHidden(const std::vector<std::string>& sent) {
    for (const auto& message : sent)
        for (const char* hidden : {"alice@x", "bob@y", "carol@z"})
            EXPECT_FALSE(contains(message, hidden)) << message;
}

} // namespace

TEST(HostileRoads, AGiftGoesToExactlyTheRecipientsTheUserChoseOrTheFormRefuses) {
    E2eWorld world;
    world.addContact("mallory.vcf", std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mallory\r\n"
                                                "EMAIL;TYPE=home:") +
                                        kMany + "\r\nEND:VCARD\r\n");
    // With the trace on: it shows no address the user typed or picked.
    LaunchOptions options;
    options.environment = {{"QUILLORAS_DEBUG", "1"}};
    auto app = world.launch(options);
    app->waitFor(
        [](const Screen& s) { return s.title == "Main Menu" && s.rowCount() == kMainRows; });

    // A friend from the address book: the picked address is refused, the field stays empty.
    ASSERT_TRUE(app->tapRow(kWallpapers));
    app->expectScreen("ListViewController", "Wallpapers");
    app->waitFor([](const Screen& s) { return s.rowCount() > 1; });
    ASSERT_TRUE(app->tapRow(1));
    app->expectScreen("ZorbingPreviewController");
    ASSERT_TRUE(app->tap("wpImage"));
    app->waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    ASSERT_TRUE(app->pressSheet(0)); // Zorb a Friend
    app->expectScreen("ShareViewController");
    ASSERT_TRUE(app->tap("addressBookButton"));
    app->waitFor([](const Screen& x) {
        const auto rows = x.rowTexts();
        return std::find(rows.begin(), rows.end(), "Mallory") != rows.end();
    });
    ASSERT_TRUE(app->tapRow(0));
    app->waitFor([](const Screen& x) {
        return x.text("navigationTitle") == "Mallory" && x.rowCount() == 1;
    });
    ASSERT_TRUE(app->tapRow(0));
    EXPECT_EQ(answerAlert(*app), "This contact's address cannot be used. An address cannot hold "
                                 "the character \"|\".");
    Screen s = app->expectScreen("ShareViewController");
    EXPECT_EQ(s.text("toField"), "");

    // Typed, the same is refused at Send, and nothing goes out.
    ASSERT_TRUE(app->type("toField", kMany));
    ASSERT_TRUE(app->type("fromField", "Me"));
    ASSERT_TRUE(app->tap("sendButton"));
    EXPECT_EQ(answerAlert(*app), "An address cannot hold the character \"|\".");
    EXPECT_TRUE(world.sentMessages().empty());
    // One address goes to exactly that one.
    ASSERT_TRUE(app->type("toField", "ann@example.net"));
    ASSERT_TRUE(app->tap("sendButton"));
    EXPECT_EQ(answerAlert(*app), "Deep Sea was sent to ann@example.net.");
    auto sent = world.sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(contains(sent[0], "To: <ann@example.net>"));

    // One's own address: refused where it is typed, never stored.
    for (int i = 0; i < 5; ++i) {
        const Screen at = app->waitFor([](const Screen&) { return true; });
        if (at.title == "Main Menu")
            break;
        ASSERT_TRUE(app->back());
    }
    ASSERT_TRUE(app->tapRow(kRingtones));
    app->expectScreen("ListViewController", "Ringtones");
    app->waitFor([](const Screen& x) { return x.rowCount() > 0; });
    ASSERT_TRUE(app->tapRow(0));
    app->waitFor([](const Screen& x) { return x.has("downloadButton"); });
    ASSERT_TRUE(app->tap("downloadButton"));
    app->expectScreen("EMailPromptViewController", "Input E-Mail");
    ASSERT_TRUE(app->type("EMailAddress", kMany, true));
    EXPECT_EQ(answerAlert(*app), "An address cannot hold the character \"|\".");
    app->expectScreen("EMailPromptViewController", "Input E-Mail");
    EXPECT_FALSE(std::filesystem::exists(world.documents() / "emailFile.txt"));
    EXPECT_EQ(world.sentMessages().size(), 1u);
    ASSERT_TRUE(app->type("EMailAddress", "me@example.org", true));
    EXPECT_EQ(answerAlert(*app), "Morning Bells was sent to me@example.org.");
    EXPECT_EQ(readFile(world.documents() / "emailFile.txt"), "me@example.org");
    sent = world.sentMessages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(contains(sent[1], "To: <me@example.org>"));
    expectNoneToTheHidden(sent);
    EXPECT_EQ(app->quit(), 0) << app->log();

    // The trace was on and held the field-by-field exchange, but not one of the addresses.
    const std::string log = app->fullLog();
    EXPECT_TRUE(contains(log, "PARSE STRING")) << "the trace was not on";
    EXPECT_TRUE(contains(log, "<redacted>"));
    for (const char* address : {"ann@example.net", "me@example.org", "alice@x", "bob@y", "carol@z",
                                "ann%40example.net", "me%40example.org"})
        EXPECT_FALSE(contains(log, address)) << address << " in the trace";
}

namespace {

bool plain(const std::string& text) {
    return text.find(HostileCatalogue::kOverride) == std::string::npos;
}

} // namespace

// An override in a server's title cannot make it show, or be read out, in another order: on the
// rows, the bar, the playing panel, and to a screen reader.
TEST(HostileRoads, AnOverrideInAServerTitleReordersNothingOnScreenOrToAScreenReader) {
    HostileCatalogue catalogue;
    E2eWorld world(E2eWorld::Server::Running, {"--catalogue", catalogue.dir()});
    auto app = world.launch();
    app->waitFor(
        [](const Screen& s) { return s.title == "Main Menu" && s.rowCount() == kMainRows; });
    ASSERT_TRUE(app->tapRow(kRingtones));
    Screen s = app->waitFor([](const Screen& x) {
        return x.screen == "ListViewController" && x.title != "Main Menu" && x.rowCount() > 0;
    });
    EXPECT_TRUE(plain(s.title)) << s.title;
    EXPECT_TRUE(plain(s.text("navigationTitle"))) << s.text("navigationTitle");
    ASSERT_FALSE(s.rowTexts().empty());
    EXPECT_EQ(s.rowTexts()[0], "Free gnp.exe");
    for (const auto& row : s.rowTexts())
        EXPECT_TRUE(plain(row)) << row;

    ASSERT_TRUE(app->tapRow(0));
    s = app->waitFor([](const Screen& x) { return !x.text("playingTitle").empty(); });
    EXPECT_EQ(s.text("playingTitle"), "Free gnp.exe");

    const QJsonObject answer = app->request({{"op", "accessibility"}});
    ASSERT_TRUE(answer["ok"].toBool());
    bool found = false;
    for (const auto& c : answer["controls"].toArray()) {
        const std::string name = c.toObject()["name"].toString().toStdString();
        const std::string description = c.toObject()["description"].toString().toStdString();
        EXPECT_TRUE(plain(name)) << name;
        EXPECT_TRUE(plain(description)) << description;
        found = found || name.find("Free gnp.exe") != std::string::npos;
    }
    EXPECT_TRUE(found) << QJsonDocument(answer).toJson().toStdString();
    EXPECT_EQ(app->quit(), 0) << app->log();
}
