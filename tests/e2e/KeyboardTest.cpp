// The roads of the app taken with the keyboard alone, on the real program against the
// reference server: every step is a key where the keyboard is, as a user without a mouse
// (or with a screen reader) takes them.

#include "AppSession.h"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

std::string focusName(const Screen& s) {
    return s.focus()["name"].toString().toStdString();
}

/// Presses Tab until the keyboard is on the widget of that object name (at most a round of
/// the screen's controls); false when it never gets there.
bool tabTo(AppProcess& app, const std::string& name) {
    for (int i = 0; i < 20; ++i) {
        if (focusName(app.state()) == name)
            return true;
        if (!app.key("Tab"))
            return false;
    }
    return focusName(app.state()) == name;
}

/// From the Wallpapers page as it opens, Deep Sea's preview with Down, Down and Return.
void openDeepSea(AppProcess& app) {
    app.expectScreen("ListViewController", "Wallpapers");
    app.waitFor([](const Screen& s) { return s.rowCount() > 1; });
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(app.key("Return"));
    app.expectScreen("ZorbingPreviewController");
}

class Keyboard : public ::testing::Test {
  protected:
    E2eWorld world;
};

} // namespace

TEST_F(Keyboard, ACategoryIsOpenedATonePreviewedAndSentToOneselfWithKeysAlone) {
    auto app = world.launch();
    Screen s = waitForMainMenu(*app);
    // The list has the keyboard from the start; the first Down chooses the first row (Search),
    // the next one Ringtones.
    EXPECT_EQ(s.focus()["class"].toString().toStdString(), "UITableView");
    ASSERT_TRUE(app->key("Down"));
    EXPECT_EQ(app->state().focus()["currentRow"].toInt(-1), 0);
    ASSERT_TRUE(app->key("Down"));
    s = app->state();
    EXPECT_EQ(s.focus()["currentRow"].toInt(-1), 1);
    EXPECT_EQ(s.focus()["accessibleName"].toString().toStdString(), "Ringtones");
    ASSERT_TRUE(app->key("Return"));
    s = app->expectScreen("ListViewController", "Ringtones");
    s = app->waitFor([](const Screen& x) { return x.rowCount() > 2; });

    // Down and Up move row by row, End and Home jump; Return previews in place.
    ASSERT_TRUE(app->key("Down"));
    ASSERT_TRUE(app->key("Down"));
    EXPECT_EQ(app->state().focus()["currentRow"].toInt(-1), 1);
    ASSERT_TRUE(app->key("End"));
    EXPECT_EQ(app->state().focus()["currentRow"].toInt(-1), s.rowCount() - 1);
    ASSERT_TRUE(app->key("Home"));
    EXPECT_EQ(app->state().focus()["currentRow"].toInt(-1), 0);
    ASSERT_TRUE(app->key("Return"));
    s = app->waitFor([](const Screen& x) { return x.text("playingTitle") == "Morning Bells"; });
    EXPECT_EQ(s.text("playingTitle"), "Morning Bells");

    // The row's own button is reached by Right and named by what it does; Left comes back.
    ASSERT_TRUE(app->key("Right"));
    EXPECT_EQ(app->state().focus()["accessibleName"].toString().toStdString(),
              "Record over Morning Bells");
    ASSERT_TRUE(app->key("Left"));
    EXPECT_EQ(app->state().focus()["class"].toString().toStdString(), "UITableView");

    // Send it to oneself: Tab to the player's send button, Space, the address, Return.
    ASSERT_TRUE(tabTo(*app, "downloadButton"));
    ASSERT_TRUE(app->key("Space"));
    s = app->expectScreen("EMailPromptViewController", "Input E-Mail");
    EXPECT_EQ(focusName(s), "EMailAddress") << "the prompt's field has the keyboard";
    ASSERT_TRUE(app->type("EMailAddress", "me@example.org", true));
    s = app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); });
    EXPECT_EQ(s.alertMessage(), "Morning Bells was sent to me@example.org.");
    ASSERT_TRUE(app->key("Return")); // OK
    app->waitFor([](const Screen& x) { return x.alerts().isEmpty(); });
    EXPECT_EQ(world.sentMessages().size(), 1u);

    // "Send tone to ...?": Escape leaves it without "Change", Return sends.
    s = app->expectScreen("ListViewController", "Ringtones");
    ASSERT_TRUE(tabTo(*app, "downloadButton"));
    ASSERT_TRUE(app->key("Space"));
    s = app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); });
    ASSERT_EQ(s.alertMessage(), "Send tone to: me@example.org?");
    ASSERT_TRUE(app->key("Escape"));
    s = app->waitFor([](const Screen& x) { return x.alerts().isEmpty(); });
    EXPECT_EQ(s.screen, "ListViewController") << "Escape opened the e-mail prompt";
    EXPECT_EQ(world.sentMessages().size(), 1u);
    ASSERT_TRUE(tabTo(*app, "downloadButton"));
    ASSERT_TRUE(app->key("Space"));
    s = app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); });
    ASSERT_EQ(s.alertMessage(), "Send tone to: me@example.org?");
    ASSERT_TRUE(app->key("Return")); // Send
    s = app->waitFor([](const Screen& x) {
        return !x.alerts().isEmpty() && x.alertMessage() != "Send tone to: me@example.org?";
    });
    EXPECT_EQ(s.alertMessage(), "Morning Bells was sent to me@example.org.");
    ASSERT_TRUE(app->key("Escape")); // an OK alert: Escape is its one button
    app->waitFor([](const Screen& x) { return x.alerts().isEmpty(); });
    EXPECT_EQ(world.sentMessages().size(), 2u);

    // Escape goes back to the main menu; Alt+Left is the back button too.
    ASSERT_TRUE(app->key("Escape"));
    s = waitForMainMenu(*app);
    EXPECT_EQ(s.raw["stack"].toArray().size(), 1);
    EXPECT_EQ(s.focus()["currentRow"].toInt(-1), 1) << "the list is back on the row left";
    ASSERT_TRUE(app->key("Return"));
    app->expectScreen("ListViewController", "Ringtones");
    ASSERT_TRUE(app->key("Alt+Left"));
    waitForMainMenu(*app);
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Keyboard, TabGoesThroughTheBarAndTheFormAndReturnSendsTheForm) {
    auto app = world.launch();
    waitForMainMenu(*app);
    ASSERT_TRUE(app->tapRow(2)); // Wallpapers
    ASSERT_NO_FATAL_FAILURE(openDeepSea(*app));
    // The back button is a stop of its own, before the screen's controls.
    ASSERT_TRUE(tabTo(*app, "navigationBackButton"));
    ASSERT_TRUE(tabTo(*app, "wpImage"));
    ASSERT_TRUE(app->key("Return"));
    Screen s = app->waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    ASSERT_EQ(s.sheetButtons().at(0), "Zorb a Friend");
    EXPECT_EQ(s.focus()["text"].toString().toStdString(), "Zorb a Friend")
        << "the sheet takes the keyboard when it opens";
    ASSERT_TRUE(app->key("Return"));
    app->expectScreen("ShareViewController");
    ASSERT_TRUE(tabTo(*app, "toField"));
    ASSERT_TRUE(app->type("toField", "ann@example.net"));
    ASSERT_TRUE(app->key("Tab"));
    ASSERT_TRUE(tabTo(*app, "fromField"));
    ASSERT_TRUE(app->type("fromField", "Me", true)); // Return in a field sends the form
    s = app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); });
    EXPECT_EQ(s.alertMessage(), "Deep Sea was sent to ann@example.net.");
    EXPECT_EQ(world.sentMessages().size(), 1u);
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST_F(Keyboard, BothHeartsAreReachedAndPressedWithKeysAndSayWhatTheyWillDo) {
    auto app = world.launch();
    waitForMainMenu(*app);
    auto focusedName = [&] {
        return app->state().focus()["accessibleName"].toString().toStdString();
    };

    // The panel's heart: a tone previewed with Return, Tab to the heart, Space.
    ASSERT_TRUE(app->key("Down"));
    ASSERT_TRUE(app->key("Down"));
    ASSERT_TRUE(app->key("Return")); // Ringtones
    app->expectScreen("ListViewController", "Ringtones");
    app->waitFor([](const Screen& s) { return s.rowCount() > 2; });
    ASSERT_TRUE(app->key("Down"));
    ASSERT_TRUE(app->key("Return"));
    app->waitFor([](const Screen& x) { return x.text("playingTitle") == "Morning Bells"; });
    ASSERT_TRUE(tabTo(*app, "favoriteButton"));
    EXPECT_EQ(focusedName(), "Add to Favourites");
    ASSERT_TRUE(app->key("Space"));
    app->waitFor([](const Screen& x) { return !x.loading(); });
    EXPECT_EQ(focusName(app->state()), "favoriteButton") << "the heart keeps the keyboard";
    EXPECT_EQ(focusedName(), "Remove from Favourites");
    ASSERT_TRUE(app->key("Escape")); // back

    // The preview's heart: Wallpapers, Deep Sea, Tab to the heart, Space, and Space again.
    waitForMainMenu(*app);
    ASSERT_TRUE(app->key("Home")); // Search, the first row
    ASSERT_TRUE(app->key("Down"));
    ASSERT_TRUE(app->key("Down"));
    EXPECT_EQ(focusedName(), "Wallpapers");
    ASSERT_TRUE(app->key("Return"));
    ASSERT_NO_FATAL_FAILURE(openDeepSea(*app));
    ASSERT_TRUE(tabTo(*app, "favoriteButton"));
    EXPECT_EQ(focusedName(), "Add to Favourites");
    ASSERT_TRUE(app->key("Space"));
    app->waitFor([](const Screen& x) { return !x.loading(); });
    EXPECT_EQ(focusedName(), "Remove from Favourites");
    ASSERT_TRUE(app->key("Space"));
    app->waitFor([](const Screen& x) { return !x.loading(); });
    EXPECT_EQ(focusedName(), "Add to Favourites");
    EXPECT_TRUE(app->state().sheets().isEmpty()) << "the heart is no tap on the picture";
    EXPECT_EQ(world.requestsOf(137), 3);
    EXPECT_EQ(app->quit(), 0) << app->log();
}
