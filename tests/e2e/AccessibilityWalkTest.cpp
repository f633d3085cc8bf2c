// Every screen the roads reach, read in process the way a screen reader reads it: each
// control has a name that says what it does and a role that says what it is. The controls
// found are printed, for the table in docs/accessibility.md.

#include "AppSession.h"

#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <thread>

using namespace std::chrono;

namespace {

class AccessibilityWalk : public ::testing::Test {
  protected:
    /// Reads the front window and fails on each control without a name or a control role;
    /// returns the names of the controls.
    std::vector<std::string> readScreen(AppProcess& app, const std::string& what) {
        app.waitFor([](const Screen&) { return true; });
        const QJsonObject answer = app.request({{"op", "accessibility"}});
        EXPECT_TRUE(answer["ok"].toBool()) << what;
        const QJsonArray controls = answer["controls"].toArray();
        EXPECT_FALSE(controls.isEmpty()) << what << ": nothing to operate";
        for (const auto& p : answer["problems"].toArray())
            ADD_FAILURE() << what << ": " << p.toString().toStdString();
        // A list with rows in view reports them as its items; an empty one says why.
        const Screen s = app.state();
        int items = 0;
        for (const auto& c : controls)
            items += c.toObject()["role"].toString() == "list item";
        if (s.rowCount() > 0) {
            EXPECT_EQ(items, static_cast<int>(s.rowTexts().size()))
                << what << ": the list's rows are not all its items";
        } else if (items == 0) {
            for (const auto& c : controls)
                if (c.toObject()["role"].toString() == "list") {
                    EXPECT_FALSE(c.toObject()["description"].toString().isEmpty())
                        << what << ": an empty list that does not say why";
                }
        }
        std::cout << "screen: " << what << "\n";
        for (const auto& c : controls)
            std::cout << "  " << c.toObject()["role"].toString().toStdString() << " \""
                      << c.toObject()["name"].toString().toStdString() << "\""
                      << (c.toObject()["description"].toString().isEmpty()
                              ? std::string()
                              : " (" + c.toObject()["description"].toString().toStdString() + ")")
                      << "\n";
        ++screens;
        std::vector<std::string> names;
        for (const auto& c : controls)
            names.push_back(c.toObject()["name"].toString().toStdString());
        return names;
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
    for (const auto& [row, what] :
         std::vector<std::pair<int, std::string>>{{kHelp, "text page"},
                                                  {kThemes, "menu of categories"},
                                                  {kMore, "more"},
                                                  {kMyStuff, "my stuff, empty"},
                                                  {kFavourites, "favourites, empty"}}) {
        SCOPED_TRACE(what);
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
    if (app->state().has("favoriteButton")) {
        ASSERT_TRUE(app->tap("favoriteButton"));
        app->waitFor([](const Screen& s) {
            return s.widget("favoriteButton")["accessibleName"].toString() ==
                   "Remove from Favourites";
        });
    }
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
    if (app->state().has("favoriteButton")) {
        ASSERT_TRUE(app->tap("favoriteButton"));
    }
    ASSERT_TRUE(app->tap("wpImage"));
    app->waitFor([](const Screen& s) { return !s.sheets().isEmpty(); });
    readScreen(*app, "picture sheet");
    ASSERT_TRUE(app->pressSheet(0));
    app->expectScreen("ShareViewController");
    readScreen(*app, "share form");
    ASSERT_TRUE(app->tap("addressBookButton"));
    // Once the address book has slid up over the form, the form is no longer read.
    app->waitFor([](const Screen& s) { return s.screen != "ShareViewController"; });
    for (int i = 0; i < 50; ++i) {
        const QJsonArray controls = app->request({{"op", "accessibility"}})["controls"].toArray();
        if (std::none_of(controls.begin(), controls.end(), [](const QJsonValue& c) {
                return c.toObject()["name"].toString() == "Send";
            }))
            break;
        std::this_thread::sleep_for(milliseconds(100));
    }
    const auto picker = readScreen(*app, "address book");
    EXPECT_EQ(std::count(picker.begin(), picker.end(), "Send"), 0)
        << "the share form under the address book is read too";
    EXPECT_EQ(std::count(picker.begin(), picker.end(), "All Contacts"), 1) << "the list's name";
    app->quit();

    // The favourites with a tone and a picture in them, and the tone's sheet.
    {
        auto again = world.launch();
        mainMenu(*again);
        ASSERT_TRUE(again->tapRow(kFavourites));
        again->expectScreen("ListViewController", "Favourites");
        again->waitFor([](const Screen& s) { return s.rowCount() == 2; });
        readScreen(*again, "favourites");
        ASSERT_TRUE(again->tapAccessory(0));
        again->waitFor([](const Screen& s) { return !s.sheets().isEmpty(); });
        readScreen(*again, "favourites sheet");
        ASSERT_TRUE(again->pressSheet(2)); // Cancel
        again->waitFor([](const Screen& s) { return s.sheets().isEmpty(); });
        ASSERT_TRUE(again->tapRow(1));
        again->expectScreen("ZorbingPreviewController");
        readScreen(*again, "picture preview from the favourites");
        again->quit();
    }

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
    EXPECT_GE(screens, 24);
}

namespace {

/// A port that takes connections and never answers: the kernel accepts them into the backlog
/// of a socket nobody reads.
class SilentListener {
  public:
    explicit SilentListener(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening_ = fd_ >= 0 && ::fcntl(fd_, F_SETFL, O_NONBLOCK) == 0 &&
                     ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 8) == 0;
    }
    ~SilentListener() { close(); }
    bool listening() const { return listening_; }
    /// Ends the connections waiting there (the client reads an empty reply), then the port.
    void close() {
        if (fd_ < 0)
            return;
        for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;)
            ::close(c);
        ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
    bool listening_ = false;
};

} // namespace

TEST(AccessibilityWalkLoading, TheLoadingSheetIsABusyAlertNamedLoading) {
    E2eWorld world(E2eWorld::Server::NotYetStarted);
    SilentListener silent(world.port());
    ASSERT_TRUE(silent.listening());
    auto app = world.launch();

    // The start-up request hangs: the sheet and its Cancel are what a screen reader finds, and
    // all it finds.
    QJsonArray controls;
    for (int i = 0; i < 100 && controls.isEmpty(); ++i) {
        const QJsonObject answer = app->request({{"op", "accessibility"}});
        for (const auto& c : answer["controls"].toArray())
            if (c.toObject()["name"].toString() == "Loading...")
                controls = answer["controls"].toArray();
        if (controls.isEmpty())
            std::this_thread::sleep_for(milliseconds(100));
    }
    ASSERT_EQ(controls.size(), 2) << QJsonDocument(controls).toJson().toStdString();
    EXPECT_EQ(controls[0].toObject()["role"].toString().toStdString(), "alert");
    EXPECT_EQ(controls[1].toObject()["role"].toString().toStdString(), "button");
    EXPECT_EQ(controls[1].toObject()["name"].toString().toStdString(), "Cancel");
    EXPECT_EQ(app->state().focus()["name"].toString().toStdString(), "loadingCancelButton")
        << "the sheet's Cancel holds the keyboard while it is up";

    // The connection goes: the sheet gives way to the alert, which takes the keyboard.
    silent.close();
    const Screen alert =
        app->waitFor([](const Screen& s) { return !s.alerts().isEmpty(); }, seconds(30));
    ASSERT_FALSE(alert.alerts().isEmpty());
    EXPECT_FALSE(alert.loading());
    EXPECT_NE(alert.focus()["class"].toString().toStdString(), "ModalOverlay")
        << "the keyboard is on the alert's button";
    app->expectExit();
    ASSERT_TRUE(app->pressAlert(0)); // OK ends the app
    EXPECT_EQ(app->waitForExit(), 1);
}

namespace {

/// The window as it is drawn now.
QImage windowPicture(AppProcess& app, const std::filesystem::path& path) {
    EXPECT_TRUE(
        app.request({{"op", "screenshot"}, {"path", QString::fromStdString(path)}})["ok"].toBool());
    return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
}

QRect rectOf(const QJsonObject& widget) {
    const QJsonArray r = widget["rect"].toArray();
    return QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
}

/// Relative luminance of a colour on the screen (the contrast formula of WCAG 2).
double luminance(QRgb pixel) {
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) +
           0.0722 * channel(qBlue(pixel));
}

/// The contrast of what a widget shows (a text or a picture on a plain ground): its lightest
/// pixel against its darkest, one of them the text, the other what is behind it.
double textContrast(const QImage& picture, const QRect& rect) {
    double lightest = 0, darkest = 1;
    const QRect r = rect.intersected(picture.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const double l = luminance(picture.pixel(x, y));
            lightest = std::max(lightest, l);
            darkest = std::min(darkest, l);
        }
    return (lightest + 0.05) / (darkest + 0.05);
}

/// Pixels of a rectangle that differ between two pictures.
int changedPixels(const QImage& a, const QImage& b, const QRect& rect) {
    int changed = 0;
    const QRect r = rect.intersected(a.rect()).intersected(b.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

std::string focusedName(AppProcess& app) {
    return app.state().focus()["name"].toString().toStdString();
}

} // namespace

// Read from the pixels on the screen, so it holds whatever draws them (style sheet or style).
TEST(WhatTheEyeSees, TheControlWithTheKeyboardIsFramedAndTextStandsOutFromItsBackground) {
    E2eWorld world;
    auto app = world.launch();
    app->waitFor([](const Screen& s) { return s.title == "Main Menu" && s.rowCount() > 0; });
    ASSERT_TRUE(app->tapRow(kRingtones));
    app->expectScreen("ListViewController", "Ringtones");
    app->waitFor([](const Screen& s) { return s.rowCount() > 0; });
    ASSERT_TRUE(app->tapRow(0));
    app->waitFor([](const Screen& s) { return !s.text("playingTitle").empty(); });
    ASSERT_TRUE(app->tap("stopPlayButton")); // the meter rests: only the keyboard moves
    app->waitFor([](const Screen& s) {
        return s.widget("stopPlayButton")["image"].toString() == "icon_play.png";
    });
    // The panel slides in: its controls are where they stay once two looks agree.
    QRect last;
    app->waitFor([&last](const Screen& s) {
        const QRect now = rectOf(s.widget("stopPlayButton"));
        const bool settled = now == last && now.isValid();
        last = now;
        return settled;
    });

    // Each control of the player, framed while it has the keyboard and not once it has left.
    int shot = 0;
    for (const char* name : {"hideButton", "stopPlayButton", "downloadButton", "favoriteButton",
                             "navigationBackButton"}) {
        SCOPED_TRACE(name);
        for (int i = 0; i < 20 && focusedName(*app) != name; ++i)
            ASSERT_TRUE(app->key("Tab"));
        ASSERT_EQ(focusedName(*app), name);
        const Screen s = app->state();
        const QRect rect = rectOf(s.widget(name));
        const QImage focused =
            windowPicture(*app, world.root() / ("f" + std::to_string(++shot) + ".png"));
        ASSERT_TRUE(app->key("Tab"));
        ASSERT_NE(focusedName(*app), name);
        const QImage left =
            windowPicture(*app, world.root() / ("f" + std::to_string(++shot) + ".png"));
        EXPECT_GE(changedPixels(focused, left, rect), rect.width() + rect.height())
            << "no frame drawn on " << name << " while it has the keyboard";
    }

    // The texts of the screen (bar, player, its buttons) at 4.5:1, the pictures of the
    // buttons at 3:1.
    const Screen s = app->state();
    const QImage picture = windowPicture(*app, world.root() / "texts.png");
    int texts = 0, pictures = 0;
    for (const auto& w : s.raw["widgets"].toArray()) {
        const QJsonObject o = w.toObject();
        const QString kind = o["class"].toString();
        const bool isPicture = o.contains("image");
        if ((!isPicture && o["text"].toString().trimmed().isEmpty()) || kind == "UITableView" ||
            kind.contains("Overlay"))
            continue;
        SCOPED_TRACE(o["name"].toString().toStdString() + " \"" +
                     o["text"].toString().toStdString() + "\"");
        EXPECT_GE(textContrast(picture, rectOf(o)), isPicture ? 3.0 : 4.5);
        ++(isPicture ? pictures : texts);
    }
    EXPECT_GE(texts, 4) << "the texts looked at";
    EXPECT_GE(pictures, 2) << "the pictures looked at";
    EXPECT_EQ(app->quit(), 0) << app->log();
}
