#include "AppStyle.h"
#include "UINavigationBar.h"
#include "UITableViewCell.h"
#include "UiTestSupport.h"

#include "Resources.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

/// The widget drawn on black, as the window draws everything.
QImage render(QWidget& w) {
    w.ensurePolished();
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    w.render(&image);
    return image;
}

bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

/// `over` composed over `under`, as a translucent fill shows.
QColor over(QColor top, QColor under) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                            float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

} // namespace

TEST(AppStyle, TheAppRunsWithoutAStyleSheet) {
    QApplication& app = UiTest::application();
    EXPECT_EQ(app.styleSheet(), QString());
    EXPECT_NE(qobject_cast<AppStyle*>(app.style()), nullptr);
    EXPECT_EQ(app.font().family(), "DejaVu Sans");
    EXPECT_EQ(app.font().pixelSize(), 13);
    EXPECT_EQ(app.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(app.palette().color(QPalette::WindowText), QColor(Qt::white));
}

// A style sheet on one widget of a layout would replace the app's look of that widget (a
// button framed by a sheet alone loses its fill and padding): layouts name their widgets and
// the style does the rest.
TEST(AppStyle, NoShippedLayoutCarriesAStyleSheet) {
    const std::filesystem::path layouts = Resources::directory() / "layouts";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(layouts)) {
        if (entry.path().extension() != ".ui")
            continue;
        ++seen;
        std::ifstream file(entry.path());
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        EXPECT_EQ(text.find("\"styleSheet\""), std::string::npos) << entry.path();
    }
    EXPECT_GT(seen, 5);
}

// Panels and buttons take their look from their names and from where they are: the same
// push button is dark grey on a screen, bluish-white in an alert, blue as the bar's "Done".
TEST(AppStyle, PanelsAndButtonsArePaintedByNameAndPlace) {
    UiTest::application();
    const QColor alertFill = over(QColor(18, 34, 74, 246), Qt::black);
    struct Row {
        const char* what;
        std::function<QWidget*(QWidget& host)> make; ///< the widget to look at, inside host
        QColor expected;                             ///< at its centre
    };
    const auto button = [](const char* name, QWidget* parent) {
        auto* b = new QPushButton("", parent);
        b->setObjectName(name);
        b->setGeometry(10, 10, 80, 30);
        return b;
    };
    const auto panel = [](QWidget& host, const char* name) {
        auto* p = new QFrame(&host);
        p->setObjectName(name);
        p->setGeometry(host.rect());
        return p;
    };
    const Row rows[] = {
        {"a plain button", [&](QWidget& h) { return button("any", &h); }, QColor(0x2b, 0x2b, 0x2b)},
        {"the alert panel", [&](QWidget& h) { return panel(h, "alertPanel"); }, alertFill},
        {"a button in an alert",
         [&](QWidget& h) { return button("alertButton", panel(h, "alertPanel")); },
         over(QColor(255, 255, 255, 40), alertFill)},
        {"the alert's cancel button",
         [&](QWidget& h) { return button("alertCancelButton", panel(h, "alertPanel")); },
         over(QColor(0, 0, 0, 60), alertFill)},
        {"a destructive sheet button",
         [&](QWidget& h) {
             return button("actionSheetDestructiveButton", panel(h, "actionSheetPanel"));
         },
         QColor(0xb3, 0x26, 0x1e)},
        {"a light action sheet",
         [&](QWidget& h) {
             auto* p = panel(h, "actionSheetPanel");
             p->setProperty("sheetStyle", "default");
             return p;
         },
         over(QColor(230, 230, 235, 245), Qt::black)},
        {"the bar's Done button",
         [&](QWidget& h) {
             auto* bar = new QWidget(&h);
             bar->setObjectName("navigationBar");
             bar->setGeometry(h.rect());
             auto* b = button("navigationRightButton", bar);
             b->setProperty("done", true);
             return b;
         },
         QColor(0x1f, 0x5f, 0xd1)},
        {"a translucent playback panel",
         [&](QWidget& h) {
             auto* p = panel(h, "playbackView");
             p->setProperty("panelColor", "#cc1c1c20");
             return p;
         },
         over(QColor(28, 28, 32, 204), Qt::black)},
        {"a text field",
         [&](QWidget& h) {
             auto* field = new QLineEdit(&h);
             field->setGeometry(10, 10, 80, 30);
             return field;
         },
         QColor(Qt::white)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QWidget host;
        host.resize(100, 50);
        QWidget* w = row.make(host);
        const QImage image = render(host);
        const QPoint centre = w->mapTo(&host, w->rect().center());
        const QColor got = image.pixelColor(centre);
        EXPECT_TRUE(near(got, row.expected)) << got.name().toStdString() << " instead of "
                                             << row.expected.name().toStdString();
    }
}

// The colours the screens set themselves: the bar's tint and a row's text colour.
TEST(AppStyle, TheBarsTintAndARowsTextColourTakeEffect) {
    UiTest::application();
    UINavigationBar bar;
    bar.resize(320, 44);
    bar.setTintColor(QColor(0x30, 0x60, 0x90));
    EXPECT_TRUE(near(render(bar).pixelColor(160, 20), QColor(0x30, 0x60, 0x90)));

    UITableViewCell cell(UITableViewCellStyle::Default, "row");
    cell.resize(320, 40);
    cell.setText("\u2588\u2588\u2588\u2588"); // full blocks: solid text to sample
    cell.setTextColor(QColor(0xff, 0x80, 0x00));
    const QImage image = render(cell);
    bool found = false;
    for (int x = 0; x < 120 && !found; ++x)
        found = near(image.pixelColor(x, 20), QColor(0xff, 0x80, 0x00), 2);
    EXPECT_TRUE(found) << "no text in the row's colour";
}
