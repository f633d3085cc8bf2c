// Every screen the roads reach, read in process the way a screen reader reads it: each
// control has a name that says what it does and a role that says what it is. The controls
// found are printed, for the table in docs/accessibility.md.

#include "AppSession.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <iostream>

using namespace std::chrono;

namespace {

enum MainRow {
    kSearch = 0,
    kRingtones = 1,
    kWallpapers = 2,
    kFavourites = 4,
    kSurvey = 6,
    kFeedback = 7,
    kHelp = 9
};

class AccessibilityWalk : public ::testing::Test {
  protected:
    /// Reads the front window and fails on each control without a name or a control role.
    void readScreen(AppProcess& app, const std::string& what) {
        app.waitFor([](const Screen&) { return true; });
        const QJsonObject answer = app.request({{"op", "accessibility"}});
        ASSERT_TRUE(answer["ok"].toBool()) << what;
        const QJsonArray controls = answer["controls"].toArray();
        EXPECT_FALSE(controls.isEmpty()) << what << ": nothing to operate";
        for (const auto& p : answer["problems"].toArray())
            ADD_FAILURE() << what << ": " << p.toString().toStdString();
        std::cout << "screen: " << what << "\n";
        for (const auto& c : controls)
            std::cout << "  " << c.toObject()["role"].toString().toStdString() << " \""
                      << c.toObject()["name"].toString().toStdString() << "\"\n";
        ++screens;
    }

    Screen mainMenu(AppProcess& app) {
        return app.waitFor(
            [](const Screen& s) { return s.title == "Main Menu" && s.rowCount() >= 9; });
    }

    E2eWorld world;
    int screens = 0;
};

} // namespace

TEST_F(AccessibilityWalk, EveryControlOfEveryScreenHasANameAndARole) {
    auto app = world.launch();
    const Screen first = mainMenu(*app);
    ASSERT_GE(first.rowCount(), 9) << QJsonDocument(first.raw).toJson().toStdString();
    readScreen(*app, "main menu");
    for (const auto& [row, what] : std::vector<std::pair<int, std::string>>{{kHelp, "text page"}}) {
        ASSERT_TRUE(app->tapRow(row));
        app->waitFor([](const Screen& s) { return s.title != "Main Menu"; });
        readScreen(*app, what);
        ASSERT_TRUE(app->back());
        mainMenu(*app);
    }

    // The search screen, with results of both kinds and with none.
    ASSERT_TRUE(app->tapRow(kSearch));
    app->expectScreen("SearchViewController", "Search");
    ASSERT_TRUE(app->type("searchField", "morning"));
    app->waitFor([](const Screen& s) { return s.rowCount() == 3; });
    readScreen(*app, "search results");
    ASSERT_TRUE(app->type("searchField", "xylophone"));
    app->waitFor([](const Screen& s) { return !s.text("emptyListText").empty(); });
    readScreen(*app, "search, nothing found");
    ASSERT_TRUE(app->back());
    mainMenu(*app);

    // A tone category, with a tone playing in the player.
    ASSERT_TRUE(app->tapRow(kRingtones));
    app->expectScreen("ListViewController", "Ringtones");
    app->waitFor([](const Screen& s) { return s.rowCount() > 0; });
    ASSERT_TRUE(app->tapRow(0));
    app->waitFor([](const Screen& s) { return !s.text("playingTitle").empty(); });
    readScreen(*app, "tone category, playing");
    ASSERT_TRUE(app->tap("downloadButton"));
    app->expectScreen("EMailPromptViewController");
    readScreen(*app, "e-mail prompt");
    ASSERT_TRUE(app->type("EMailAddress", "me@example.org", true));
    app->waitFor([](const Screen& s) { return !s.alerts().isEmpty(); });
    readScreen(*app, "alert");
    ASSERT_TRUE(app->pressAlert(0));
    ASSERT_TRUE(app->tap("downloadButton"));
    app->waitFor([](const Screen& s) { return !s.alerts().isEmpty(); });
    readScreen(*app, "\"Send tone to\" alert");
    ASSERT_TRUE(app->pressAlert(1));
    app->waitFor([](const Screen& s) { return !s.alerts().isEmpty(); });
    ASSERT_TRUE(app->pressAlert(0));
    ASSERT_TRUE(app->tapAccessory(0));
    app->expectScreen("RecordViewController");
    readScreen(*app, "record screen");
    ASSERT_TRUE(app->back());
    app->expectScreen("ListViewController", "Ringtones");
    ASSERT_TRUE(app->back());
    mainMenu(*app);

    // Pictures: personalise, preview, its sheet, the share form and the address book.
    ASSERT_TRUE(app->tapRow(kWallpapers));
    app->expectScreen("ListViewController", "Wallpapers");
    app->waitFor([](const Screen& s) { return s.rowCount() > 1; });
    readScreen(*app, "picture category");
    ASSERT_TRUE(app->tapRow(0));
    app->expectScreen("PersonalizeViewController");
    readScreen(*app, "personalise");
    ASSERT_TRUE(app->back());
    app->expectScreen("ListViewController", "Wallpapers");
    ASSERT_TRUE(app->tapRow(1));
    app->expectScreen("ZorbingPreviewController");
    readScreen(*app, "picture preview");
    ASSERT_TRUE(app->tap("wpImage"));
    app->waitFor([](const Screen& s) { return !s.sheets().isEmpty(); });
    readScreen(*app, "picture sheet");
    ASSERT_TRUE(app->pressSheet(0));
    app->expectScreen("ShareViewController");
    readScreen(*app, "share form");
    ASSERT_TRUE(app->tap("addressBookButton"));
    app->waitFor([](const Screen& s) { return s.screen != "ShareViewController"; });
    readScreen(*app, "address book");
    app->quit();

    // The other commands of the main menu, a launch each.
    for (const auto& [row, what] :
         std::vector<std::pair<int, std::string>>{{kSurvey, "survey"}, {kFeedback, "feedback"}}) {
        SCOPED_TRACE(what);
        auto again = world.launch();
        mainMenu(*again);
        ASSERT_TRUE(again->tapRow(row));
        again->waitFor([](const Screen& s) { return s.title != "Main Menu"; });
        readScreen(*again, what);
        again->quit();
    }
    EXPECT_GE(screens, 15);
}
