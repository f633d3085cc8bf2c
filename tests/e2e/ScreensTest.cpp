// What the screens show, read from the painted window: alerts that fit their text, at scale 1
// and 2, offscreen and on a real X server.

#include "AppSession.h"
#include "VirtualDisplay.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

/// A copy of the demo catalogue of the build whose catalogue.json the test rewrites; gone
/// with the object.
class OwnCatalogue {
  public:
    explicit OwnCatalogue(const std::function<void(QJsonObject&)>& edit) {
        std::string pattern = (fs::temp_directory_path() / "quilloras-catalogue-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            ADD_FAILURE() << "mkdtemp failed";
            return;
        }
        dir_ = fs::path(pattern) / "catalogue";
        fs::copy(fs::path(QUILLORAS_E2E_SERVER).parent_path() / "catalogue", dir_,
                 fs::copy_options::recursive);
        const fs::path json = dir_ / "catalogue.json";
        QJsonObject catalogue =
            QJsonDocument::fromJson(QByteArray::fromStdString(readFile(json))).object();
        edit(catalogue);
        std::ofstream(json, std::ios::trunc | std::ios::binary)
            << QJsonDocument(catalogue).toJson().toStdString();
    }
    ~OwnCatalogue() {
        std::error_code ec;
        if (!dir_.empty())
            fs::remove_all(dir_.parent_path(), ec);
    }
    std::vector<std::string> serverArguments() const { return {"--catalogue", dir_.string()}; }

  private:
    fs::path dir_;
};

QRect rectOf(const QJsonObject& widget) {
    const QJsonArray r = widget["rect"].toArray();
    return r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()) : QRect();
}

QRect scaled(const QRect& r, int scale) {
    return QRect(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
}

/// What the user sees of the window: the display's own pixels on an X server, the window as
/// the app draws it offscreen. Device pixels, with the window's top left at the origin.
class Eye {
  public:
    Eye(AppProcess& app, VirtualDisplay* display, fs::path folder)
        : app_(app), display_(display), folder_(std::move(folder)) {}

    QImage look(const QRect& windowRect, int scale) {
        if (display_) {
            const VirtualDisplay::Picture screen = display_->grab();
            const QRect r = scaled(windowRect, scale);
            QImage out(r.size(), QImage::Format_RGB32);
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x)
                    out.setPixel(x, y, 0xFF000000u | screen.at(r.x() + x, r.y() + y));
            // Kept beside the run's logs, which stay when the test fails.
            out.save(QString::fromStdString(
                (folder_ / ("display-" + std::to_string(++looks_) + ".png")).string()));
            return out;
        }
        const fs::path path = folder_ / ("look-" + std::to_string(++looks_) + ".png");
        EXPECT_TRUE(
            app_.request({{"op", "screenshot"}, {"path", QString::fromStdString(path)}})["ok"]
                .toBool());
        return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
    }

  private:
    AppProcess& app_;
    VirtualDisplay* display_;
    fs::path folder_;
    int looks_ = 0;
};

bool ink(QRgb pixel, QRgb ground) {
    return std::abs(qRed(pixel) - qRed(ground)) + std::abs(qGreen(pixel) - qGreen(ground)) +
               std::abs(qBlue(pixel) - qBlue(ground)) >
           90;
}

/// Rows (or columns) of a rectangle of the picture that hold text.
std::vector<bool> inkLines(const QImage& picture, const QRect& r, QRgb ground, bool rows) {
    std::vector<bool> out(rows ? r.height() : r.width(), false);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (ink(picture.pixel(r.x() + x, r.y() + y), ground))
                out[rows ? y : x] = true;
    return out;
}

int bands(const std::vector<bool>& lines) {
    int n = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        n += lines[i] && (i == 0 || !lines[i - 1]);
    return n;
}

/// A text of about that many lines of the alert, from whole words.
std::string sentences(int lines) {
    const std::string sentence = "Thank you, we read every message. ";
    std::string out;
    for (int i = 0; i < lines; ++i)
        out += sentence;
    out.pop_back();
    return out;
}

struct AlertCase {
    const char* what;
    std::string text;
    bool scrolls = false;
};

std::vector<AlertCase> alertCases() {
    std::vector<AlertCase> cases;
    for (int lines = 1; lines <= 8; ++lines)
        cases.push_back({"lines", sentences(lines)});
    std::string word;
    for (int i = 0; i < 200; ++i)
        word += static_cast<char>('a' + i % 26);
    cases.push_back({"a 200-character word", "Thanks, " + word + "!"});
    cases.push_back({"Greek and Cyrillic",
                     "Ευχαριστούμε! Διαβάζουμε κάθε μήνυμα που μας στέλνετε. Спасибо! Мы "
                     "читаем каждое сообщение и отвечаем на вопросы."});
    cases.push_back({"Arabic", "شكرا لك! نحن نقرأ كل رسالة تصلنا، ونرد على كل سؤال في أقرب "
                               "وقت ممكن. شكرا لك على ملاحظاتك."});
    cases.push_back({"Chinese without spaces",
                     "谢谢您的反馈！我们会认真阅读每一条信息，并尽快回复您提出的每一个问题。"
                     "祝您使用愉快，谢谢您的支持与耐心。"});
    cases.push_back({"more than the window holds", sentences(60), true});
    return cases;
}

/// The catalogue's main menu becomes one feedback form per case, each thanking with the
/// case's text.
std::function<void(QJsonObject&)> feedbackThanking(const std::vector<AlertCase>& cases) {
    return [cases](QJsonObject& catalogue) {
        QJsonArray forms, root;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const int id = static_cast<int>(i) + 1;
            forms.append(QJsonObject{{"id", id},
                                     {"minLength", 1},
                                     {"maxLength", 500},
                                     {"thanks", QString::fromStdString(cases[i].text)}});
            root.append(QJsonObject{{"type", "feedback"},
                                    {"text", QString("Case %1").arg(id)},
                                    {"feedback", id},
                                    {"editType", 0},
                                    {"prompt", "Tell us what you think."}});
        }
        catalogue["feedback"] = forms;
        catalogue["root"] = root;
    };
}

/// Every line of the alert's text lies whole inside its panel, and the panel inside the window,
/// as the painted pixels show: no text touches an edge of what shows it (a line sliced at
/// the top or bottom, a word cut at a side) and the text has rows of ground around it.
void expectTextInsidePanel(Eye& eye, const Screen& s, int scale, const AlertCase& c,
                           const std::string& shot) {
    const QRect overlay = rectOf(s.widget("modalOverlay"));
    const QRect panel = rectOf(s.widget("alertPanel"));
    const QRect message = rectOf(s.widget("alertMessage"));
    ASSERT_TRUE(panel.isValid() && message.isValid() && overlay.isValid())
        << QJsonDocument(s.raw).toJson().toStdString();
    // The overlay covers the window; everything is measured from its top left.
    const QRect origin = overlay;
    EXPECT_TRUE(origin.contains(panel)) << "the panel leaves the window";

    const QRect scroller = rectOf(s.widget("alertScroll"));
    EXPECT_EQ(scroller.isValid(), c.scrolls) << "a text of " << c.text.size() << " bytes";
    const QRect shown = (scroller.isValid() ? scroller : message).intersected(panel);

    const QPoint at = -origin.topLeft();
    const QRect p = scaled(panel.translated(at), scale);
    const QRect t = scaled(shown.translated(at), scale);
    // The panel's own ground, in its top margin, once the display shows it and stays so.
    QImage picture, last;
    QRgb ground = 0;
    for (int tries = 0; tries < 100; ++tries) {
        picture = eye.look(origin, scale);
        ASSERT_FALSE(picture.isNull());
        ground = picture.pixel(p.center().x(), p.top() + 6 * scale);
        const QRgb around = picture.pixel(p.center().x(), std::max(0, p.top() - 6 * scale));
        if (picture == last && ground != around)
            break;
        last = picture;
        std::this_thread::sleep_for(milliseconds(50));
    }
    const std::vector<bool> rows = inkLines(picture, t, ground, true);
    const std::vector<bool> columns = inkLines(picture, t, ground, false);
    ASSERT_FALSE(rows.empty());
    const int lines = bands(rows);
    // The first line shows whole; so does the last, at once or once the text is scrolled to
    // its end.
    EXPECT_FALSE(rows.front() || rows[1]) << "the top line is cut off (" << shot << ")";
    if (!c.scrolls) {
        EXPECT_FALSE(rows.back() || rows[rows.size() - 2])
            << "the bottom line is cut off (" << shot << ")";
        EXPECT_TRUE(message.height() <= shown.height() + 1)
            << "the text is taller than what shows it (" << shot << ")";
    }
    EXPECT_FALSE(columns.front() || columns.back()) << "a word runs out at a side (" << shot << ")";
    EXPECT_GE(lines, 1) << shot;
    if (std::string(c.what) == "lines") {
        EXPECT_GE(lines, static_cast<int>(c.text.size() / 60)) << "lines seen (" << shot << ")";
    }
}

/// Scrolled to its end, the alert's text shows its last line whole.
void expectTextEnds(Eye& eye, const Screen& s, int scale, const std::string& shot) {
    const QRect overlay = rectOf(s.widget("modalOverlay"));
    const QRect panel = rectOf(s.widget("alertPanel"));
    const QRect scroller = rectOf(s.widget("alertScroll"));
    const QRect message = rectOf(s.widget("alertMessage"));
    ASSERT_TRUE(scroller.isValid() && message.isValid());
    EXPECT_LE(message.bottom(), scroller.bottom() + 1) << "End does not reach the end";
    const QPoint at = -overlay.topLeft();
    const QRect t = scaled(message.intersected(scroller).translated(at), scale);
    const QImage picture = eye.look(overlay, scale);
    const QRgb ground = picture.pixel(scaled(panel.translated(at), scale).center().x(),
                                      scaled(panel.translated(at), scale).top() + 6 * scale);
    const std::vector<bool> rows = inkLines(picture, t, ground, true);
    ASSERT_GT(rows.size(), 2u);
    EXPECT_FALSE(rows.back() || rows[rows.size() - 2])
        << "the last line is cut off at the end (" << shot << ")";
}

void alertsFitTheirText(VirtualDisplay* display, int scale) {
    const std::vector<AlertCase> cases = alertCases();
    OwnCatalogue catalogue(feedbackThanking(cases));
    E2eWorld world(E2eWorld::Server::Running, catalogue.serverArguments());
    LaunchOptions options;
    if (display)
        options.display = display->name();
    options.environment.push_back({"QT_SCALE_FACTOR", std::to_string(scale)});
    auto app = world.launch(options);
    app->waitFor([&](const Screen& s) {
        // The server's Search row comes first.
        return s.title == "Main Menu" && s.rowCount() == static_cast<int>(cases.size()) + 1;
    });
    Eye eye(*app, display, world.root());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const AlertCase& c = cases[i];
        const std::string shot = std::string(c.what) + " " + std::to_string(i + 1) + " at scale " +
                                 std::to_string(scale) + (display ? " on X" : " offscreen");
        SCOPED_TRACE(shot);
        ASSERT_TRUE(app->scrollTo(static_cast<int>(i) + 1));
        ASSERT_TRUE(app->tapRow(static_cast<int>(i) + 1));
        app->expectScreen("FeedbackViewController");
        ASSERT_TRUE(app->type("feedback", "More bells, please."));
        ASSERT_TRUE(app->rightButton());
        Screen s = app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); });
        ASSERT_FALSE(s.alerts().isEmpty());
        expectTextInsidePanel(eye, s, scale, c, shot);
        if (c.scrolls) {
            ASSERT_TRUE(app->key("End"));
            s = app->state();
            expectTextEnds(eye, s, scale, shot);
        }
        if (i == 4 || c.scrolls || std::string(c.what) != "lines")
            app->screenshot("alert-" + std::to_string(i + 1) + "-scale-" + std::to_string(scale));
        ASSERT_TRUE(app->pressAlert(0));
        app->waitFor(
            [](const Screen& x) { return x.title == "Main Menu" && x.alerts().isEmpty(); });
    }
    EXPECT_EQ(app->quit(), 0) << app->log();
}

} // namespace

TEST(WhatTheScreenShows, AlertsFitTheirTextOffscreenAtScaleOne) {
    alertsFitTheirText(nullptr, 1);
}

TEST(WhatTheScreenShows, AlertsFitTheirTextOffscreenAtScaleTwo) {
    alertsFitTheirText(nullptr, 2);
}

TEST(WhatTheScreenShows, AlertsFitTheirTextOnARealXServerAtScaleOneAndTwo) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        VirtualDisplay display(320 * scale + 40, 460 * scale + 40, false);
        ASSERT_TRUE(display.running());
        alertsFitTheirText(&display, scale);
    }
}

namespace {

std::string focusName(const Screen& s) {
    return s.focus()["name"].toString().toStdString();
}

/// Presses Tab until the keyboard is on the widget of that object name; false when a round of
/// the screen's controls never gets there.
bool tabTo(AppProcess& app, const std::string& name) {
    for (int i = 0; i < 20; ++i) {
        if (focusName(app.state()) == name)
            return true;
        if (!app.key("Tab"))
            return false;
    }
    return focusName(app.state()) == name;
}

} // namespace

TEST(WhatTheKeysDo, ReturnPressesTheButtonsThePanelTabsLeftToRightAlertsGiveTheKeyboardBack) {
    E2eWorld world;
    auto app = world.launch();
    app->waitFor([](const Screen& s) { return s.title == "Main Menu" && s.rowCount() > 0; });
    ASSERT_TRUE(app->key("Down"));
    ASSERT_TRUE(app->key("Down")); // Ringtones
    ASSERT_TRUE(app->key("Return"));
    app->expectScreen("ListViewController", "Ringtones");
    app->waitFor([](const Screen& s) { return s.rowCount() > 2; });
    ASSERT_TRUE(app->key("Down"));
    ASSERT_TRUE(app->key("Return"));
    Screen s = app->waitFor([](const Screen& x) { return !x.text("playingTitle").empty(); });
    // Where the panel rests.
    QRect last;
    app->waitFor([&last](const Screen& x) {
        const QRect now = rectOf(x.widget("stopPlayButton"));
        const bool settled = now == last && now.isValid();
        last = now;
        return settled;
    });

    // Tab goes through the panel's buttons from left to right.
    const std::vector<std::string> panel{"hideButton", "stopPlayButton", "downloadButton",
                                         "favoriteButton"};
    ASSERT_TRUE(tabTo(*app, "hideButton"));
    std::vector<std::string> order;
    std::vector<int> lefts;
    for (int i = 0; i < 12; ++i) {
        s = app->state();
        const std::string name = focusName(s);
        if (std::find(panel.begin(), panel.end(), name) != panel.end() &&
            std::find(order.begin(), order.end(), name) == order.end()) {
            order.push_back(name);
            lefts.push_back(rectOf(s.focus()).x());
        }
        ASSERT_TRUE(app->key("Tab"));
    }
    EXPECT_EQ(order, panel);
    EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end()));

    // Return on the player's buttons does what a tap does: stop, play again.
    ASSERT_TRUE(tabTo(*app, "stopPlayButton"));
    const std::string playing = s.widget("stopPlayButton")["image"].toString().toStdString();
    ASSERT_TRUE(app->key("Return"));
    s = app->waitFor([&](const Screen& x) {
        return x.widget("stopPlayButton")["image"].toString().toStdString() != playing;
    });
    EXPECT_EQ(s.widget("stopPlayButton")["image"].toString().toStdString(), "icon_play.png");
    ASSERT_TRUE(app->key("Return"));
    s = app->waitFor([&](const Screen& x) {
        return x.widget("stopPlayButton")["image"].toString().toStdString() == "icon_stop.png";
    });
    EXPECT_EQ(s.widget("stopPlayButton")["image"].toString().toStdString(), "icon_stop.png");

    // Send it to oneself with Return alone; the second time "Send tone to ...?" asks, a reply
    // comes after the exchange, and once it is answered the keyboard is back on the send
    // button.
    ASSERT_TRUE(tabTo(*app, "downloadButton"));
    ASSERT_TRUE(app->key("Return"));
    app->expectScreen("EMailPromptViewController", "Input E-Mail");
    ASSERT_TRUE(app->type("EMailAddress", "me@example.org", true));
    s = app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); });
    ASSERT_TRUE(app->key("Return")); // OK
    app->expectScreen("ListViewController", "Ringtones");
    ASSERT_TRUE(tabTo(*app, "downloadButton"));
    ASSERT_TRUE(app->key("Return"));
    s = app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); });
    ASSERT_EQ(s.alertMessage(), "Send tone to: me@example.org?");
    ASSERT_TRUE(app->key("Return")); // Send
    s = app->waitFor([](const Screen& x) {
        return !x.alerts().isEmpty() && x.alertMessage() != "Send tone to: me@example.org?";
    });
    ASSERT_TRUE(app->key("Return")); // OK
    s = app->waitFor([](const Screen& x) { return x.alerts().isEmpty(); });
    EXPECT_EQ(focusName(s), "downloadButton")
        << "the keyboard did not come back: "
        << QJsonDocument(s.raw["alerts"].toArray()).toJson().toStdString();
    EXPECT_EQ(world.sentMessages().size(), 2u);

    // Return on the bar's back button goes back.
    ASSERT_TRUE(tabTo(*app, "navigationBackButton"));
    ASSERT_TRUE(app->key("Return"));
    s = app->waitFor([](const Screen& x) { return x.title == "Main Menu"; });
    EXPECT_EQ(s.title, "Main Menu");
    EXPECT_EQ(app->quit(), 0) << app->log();
}

TEST(WhatTheKeysDo, AfterLoadMoreByKeysDownGoesToTheFirstNewRow) {
    E2eWorld world;
    auto app = world.launch();
    app->waitFor([](const Screen& s) { return s.title == "Main Menu" && s.rowCount() > 0; });
    for (int i = 0; i <= kWallpapers; ++i)
        ASSERT_TRUE(app->key("Down"));
    ASSERT_TRUE(app->key("Return"));
    app->expectScreen("ListViewController", "Wallpapers");
    Screen s = app->waitFor([](const Screen& x) { return x.rowCount() > 2; });
    const int firstPage = s.rowCount() - 1; // and the load-more row
    ASSERT_TRUE(app->key("End"));
    s = app->state();
    ASSERT_TRUE(s.focus()["accessibleName"].toString().contains("Load more"))
        << s.focus()["accessibleName"].toString().toStdString();
    ASSERT_TRUE(app->key("Return"));
    s = app->waitFor([&](const Screen& x) { return x.rowCount() > firstPage + 1; });
    ASSERT_GT(s.rowCount(), firstPage + 1);
    ASSERT_TRUE(app->key("Down"));
    s = app->state();
    EXPECT_EQ(s.focus()["currentRow"].toInt(-1), firstPage);
    EXPECT_FALSE(s.focus()["accessibleName"].toString().contains("Load more"));
    EXPECT_EQ(app->quit(), 0) << app->log();
}

namespace {

/// Relative luminance of a colour on the screen (the contrast formula of WCAG 2).
double luminance(QRgb pixel) {
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) +
           0.0722 * channel(qBlue(pixel));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// Pixels of the rectangle that a state changed into a colour at 3:1 or more against what was
/// there before: the state's mark as it stands out from its ground.
int standingOut(const QImage& before, const QImage& after, const QRect& rect) {
    int n = 0;
    const QRect r = rect.intersected(before.rect()).intersected(after.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += contrast(before.pixel(x, y), after.pixel(x, y)) >= 3.0;
    return n;
}

QImage windowPicture(AppProcess& app, const fs::path& path) {
    EXPECT_TRUE(
        app.request({{"op", "screenshot"}, {"path", QString::fromStdString(path)}})["ok"].toBool());
    return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Read from the pixels on the screen: a row and the buttons of the bar and the player, under
// the mouse, held down and with the keyboard, each look against the control at rest.
TEST(WhatTheScreenShows, RowsAndButtonsShowHoverPressAndFocusAtThreeToOne) {
    E2eWorld world;
    auto app = world.launch();
    app->waitFor([](const Screen& s) { return s.title == "Main Menu" && s.rowCount() > 0; });
    ASSERT_TRUE(app->tapRow(kRingtones));
    app->expectScreen("ListViewController", "Ringtones");
    app->waitFor([](const Screen& s) { return s.rowCount() > 2; });
    ASSERT_TRUE(app->tapRow(0));
    app->waitFor([](const Screen& s) { return !s.text("playingTitle").empty(); });
    ASSERT_TRUE(app->tap("stopPlayButton")); // the meter rests: only the looks change
    QRect last;
    app->waitFor([&last](const Screen& x) {
        const QRect now = rectOf(x.widget("stopPlayButton"));
        const bool settled = now == last && now.isValid() &&
                             x.widget("stopPlayButton")["image"].toString() == "icon_play.png";
        last = now;
        return settled;
    });

    int shot = 0;
    auto look = [&] {
        return windowPicture(*app, world.root() / ("s" + std::to_string(++shot) + ".png"));
    };
    struct Control {
        std::string name; // empty for the row
        int row = -1;
    };
    for (const Control& c : {Control{"", 2}, Control{"stopPlayButton"}, Control{"hideButton"},
                             Control{"navigationBackButton"}}) {
        const std::string what = c.name.empty() ? "row " + std::to_string(c.row) : c.name;
        SCOPED_TRACE(what);
        ASSERT_TRUE(app->hover("playingTitle")); // the mouse away from it
        Screen s = app->state();
        QRect rect;
        if (c.name.empty()) {
            for (const auto& r : s.widget("uiTableView")["rows"].toArray())
                if (r.toObject()["row"].toInt() == c.row)
                    rect = rectOf(r.toObject());
        } else {
            rect = rectOf(s.widget(c.name));
        }
        ASSERT_TRUE(rect.isValid());
        const int frame = rect.width() + rect.height();
        const QImage rest = look();

        const std::string shotName = c.name.empty() ? "row" : c.name;
        ASSERT_TRUE(c.name.empty() ? app->hoverRow(c.row) : app->hover(c.name));
        const QImage hovered = look();
        EXPECT_GE(standingOut(rest, hovered, rect), frame) << "under the mouse";
        app->screenshot("states-hover-" + shotName);

        ASSERT_TRUE(c.name.empty() ? app->pressDownRow(c.row) : app->pressDown(c.name));
        const QImage pressed = look();
        // Taken while the button is still held, so that the picture shows the pressed look.
        app->screenshot("states-pressed-" + shotName);
        ASSERT_TRUE(c.name.empty() ? app->releaseAwayRow(c.row) : app->releaseAway(c.name));
        EXPECT_GE(standingOut(rest, pressed, rect), frame) << "held down";
    }
    // Nothing was tapped: the same screen, the tone still stopped.
    Screen s = app->expectScreen("ListViewController", "Ringtones");
    EXPECT_EQ(s.widget("stopPlayButton")["image"].toString().toStdString(), "icon_play.png");

    // The keyboard's frame on a row and on the buttons, against the control at rest.
    ASSERT_TRUE(app->hover("playingTitle"));
    for (const char* name : {"stopPlayButton", "hideButton", "navigationBackButton"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(tabTo(*app, "uiTableView")); // away from it
        const QImage rest = look();
        ASSERT_TRUE(tabTo(*app, name));
        const QRect rect = rectOf(app->state().widget(name));
        EXPECT_GE(standingOut(rest, look(), rect), rect.width() + rect.height());
    }
    ASSERT_TRUE(tabTo(*app, "uiTableView"));
    const QImage before = look();
    ASSERT_TRUE(app->key("Down"));
    s = app->state();
    const int current = s.focus()["currentRow"].toInt(-1);
    QRect rowRect;
    for (const auto& r : s.widget("uiTableView")["rows"].toArray())
        if (r.toObject()["row"].toInt() == current)
            rowRect = rectOf(r.toObject());
    ASSERT_TRUE(rowRect.isValid());
    EXPECT_GE(standingOut(before, look(), rowRect), rowRect.width() + rowRect.height())
        << "the keyboard's row";
    EXPECT_EQ(app->quit(), 0) << app->log();
}

namespace {

/// How far the window's pixels over a button's picture are from a drawing of it, over the
/// drawing's opaque pixels: the mean difference per channel (0 to 255).
double differenceFrom(const QImage& window, const QRectF& target, const QImage& drawing) {
    const QImage reference =
        drawing.scaled(target.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    double total = 0;
    int n = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb r = reference.pixel(x, y);
            if (qAlpha(r) < 255)
                continue;
            const QRgb w = window.pixel(int(target.x()) + x, int(target.y()) + y);
            total += std::abs(qRed(r) - qRed(w)) + std::abs(qGreen(r) - qGreen(w)) +
                     std::abs(qBlue(r) - qBlue(w));
            n += 3;
        }
    return n ? total / n : 255;
}

} // namespace

// At scale 2 each button's picture on the screen is its large drawing, not the small one
// blown up: read from the painted window against both files.
TEST(WhatTheScreenShows, AtScaleTwoTheButtonsAreDrawnFromTheirTwiceAsLargePictures) {
    E2eWorld world;
    LaunchOptions options;
    options.environment = {{"QT_SCALE_FACTOR", "2"}};
    auto app = world.launch(options);
    app->waitFor([](const Screen& s) { return s.title == "Main Menu" && s.rowCount() > 0; });
    // The asset generator made both of every shipped picture.
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(QUILLORAS_RESOURCES_DIR) / "images")) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".png" || file.find("@2x") != std::string::npos)
            continue;
        SCOPED_TRACE(file);
        ++pictures;
        const fs::path twice =
            entry.path().parent_path() / (entry.path().stem().string() + "@2x.png");
        const QImage small(QString::fromStdString(entry.path().string()));
        const QImage large(QString::fromStdString(twice.string()));
        EXPECT_EQ(large.size(), small.size() * 2);
    }
    EXPECT_GE(pictures, 20);
    std::vector<std::string> buttons{"jingliesButton01", "jingliesButton02", "jingliesButton03"};
    auto check = [&](const std::string& name) {
        SCOPED_TRACE(name);
        const Screen s = app->state();
        const QJsonObject button = s.widget(name);
        const std::string picture = button["image"].toString().toStdString();
        ASSERT_FALSE(picture.empty());
        const fs::path images = fs::path(QUILLORAS_RESOURCES_DIR) / "images";
        std::string twice = picture;
        twice.insert(twice.rfind('.'), "@2x");
        const QImage small(QString::fromStdString((images / picture).string()));
        const QImage large(QString::fromStdString((images / twice).string()));
        ASSERT_FALSE(small.isNull());
        ASSERT_EQ(large.size(), small.size() * 2) << twice;
        // Where the button draws it in the window: centred, shrunk to fit, at its aspect.
        // (the widgets' rectangles are the screen's, a screenshot is the window's)
        const QJsonObject origin = s.raw["window"].toObject();
        const QRect rect = rectOf(button).translated(-origin["x"].toInt(), -origin["y"].toInt());
        QSizeF size = small.size();
        if (size.width() > rect.width() || size.height() > rect.height())
            size.scale(rect.size(), Qt::KeepAspectRatio);
        const QRectF target((rect.x() + (rect.width() - size.width()) / 2.0) * 2,
                            (rect.y() + (rect.height() - size.height()) / 2.0) * 2,
                            size.width() * 2, size.height() * 2);
        const QImage window = windowPicture(*app, world.root() / (name + ".png"));
        ASSERT_EQ(window.width(), 640) << "the window at scale 2";
        const double fromLarge = differenceFrom(window, target, large);
        const double fromSmall = differenceFrom(window, target, small);
        EXPECT_LT(fromLarge, 6.0);
        EXPECT_LT(fromLarge * 2, fromSmall) << "drawn from the small picture";
    };
    for (const std::string& name : buttons)
        check(name);
    app->screenshot("soundboard-scale-2");
    ASSERT_TRUE(app->tapRow(kRingtones));
    app->expectScreen("ListViewController", "Ringtones");
    app->waitFor([](const Screen& s) { return s.rowCount() > 2; });
    ASSERT_TRUE(app->tapRow(0));
    QRect last;
    app->waitFor([&last](const Screen& x) {
        const QRect now = rectOf(x.widget("stopPlayButton"));
        const bool settled = now == last && now.isValid();
        last = now;
        return settled;
    });
    ASSERT_TRUE(app->tap("stopPlayButton")); // the picture at rest, play
    app->waitFor([](const Screen& x) {
        return x.widget("stopPlayButton")["image"].toString() == "icon_play.png";
    });
    ASSERT_TRUE(app->hover("playingTitle"));
    check("stopPlayButton");
    app->screenshot("tone-panel-scale-2");
    EXPECT_EQ(app->quit(), 0) << app->log();
}
