/*
 * Paints the app's dark look over Qt's Fusion style. Widgets are told apart by object name, class
 * name or an ancestor's name, and what no test matches is left to Fusion. Polishing a widget sets
 * its font, palette and margins; the draw functions then paint with those, and the metric, size
 * and rectangle functions reserve the room that the painting takes. Push buttons are measured,
 * fonted and painted from one look worked out afresh on each call, and the vertical scroll bar is
 * drawn and divided by the same handle geometry, so these have to change together. Names and
 * parents should be in place before a widget is polished, because fonts and text colours are
 * chosen at that moment.
 */
#include "AppStyle.h"

#include "FocusRing.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextBrowser>
#include <QTextEdit>

#include <algorithm>
#include <cstring>

namespace {

// If this family is not installed, Qt substitutes another, and text widths change with it.
constexpr const char* kFamily = "DejaVu Sans";
constexpr int kFontPixels = 13;

// A null widget matches no name, so the draw functions can pass on the widget they were given
// without checking it first.
bool named(const QWidget* w, const char* name) {
    return w && w->objectName() == QLatin1String(name);
}

/// Whether w or one of its parents has the object name.
bool within(const QWidget* w, const char* name) {
    // The walk starts at w itself, so a panel counts as within its own name. A null w ends the
    // loop at once and gives false.
    for (; w; w = w->parentWidget())
        if (named(w, name))
            return true;
    return false;
}

// inherits() compares class names along the meta-object chain, so the class's header is not needed
// here. A class is found under its own name only if it declares Q_OBJECT.
bool isKind(const QWidget* w, const char* className) {
    return w && w->inherits(className);
}

/// Text fields and text areas: white with black text wherever they are. The page view (a
/// text browser) is not one of them.
bool isField(const QWidget* w) {
    // The exclusions have to come first: QTextBrowser derives from QTextEdit and would pass the
    // test below.
    if (!w || isKind(w, "UIWebView") || isKind(w, "QTextBrowser"))
        return false;
    return isKind(w, "QLineEdit") || isKind(w, "QPlainTextEdit") || isKind(w, "QTextEdit");
}

/// A field whose text the user can change (a read-only text area shows no focus frame).
bool isEditableField(const QWidget* w) {
    // qobject_cast gives null both for another class and for a null w, so a widget of none of the
    // three kinds, or no widget, falls through to false.
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return !edit->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(w))
        return !text->isReadOnly();
    return false;
}

// The size is in pixels, not points, so text keeps its proportion to the paddings and row heights
// in this style, which are pixels too.
QFont font(int pixels, bool bold = false) {
    QFont f(kFamily);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

/// The colour of a translucent or opaque panel.
QColor colorProperty(const QWidget* w, const char* name, const QColor& fallback) {
    // The property may hold a QColor or a text such as "#1c1c20". One that is unset, or that does
    // not read as a colour, gives the fallback.
    const QVariant v = w->property(name);
    if (!v.isValid())
        return fallback;
    const QColor c = v.canConvert<QColor>() ? v.value<QColor>() : QColor(v.toString());
    return c.isValid() ? c : fallback;
}

/// How one push button looks, by where it is and what it is.
struct ButtonLook {
    // These defaults are the look of a button outside the panels and names that buttonLook() tests
    // for.
    QColor text = Qt::white;
    QColor background{0x2b, 0x2b, 0x2b};
    QColor pressed{0x44, 0x44, 0x44};
    QColor border{0x5a, 0x5a, 0x64};
    QColor disabledText{0xa0, 0xa0, 0xa0};
    QColor disabledBorder{0x3a, 0x3a, 0x3a};
    qreal leftRadius = 6;
    qreal rightRadius = 6;
    // The room between the border and the label. sizeFromContents() adds it and subElementRect()
    // takes it off again, each with one more point a side for the border.
    QMargins padding{10, 4, 10, 4};
    // The :: is needed because this member hides the function of the same name inside the struct.
    QFont font = ::font(kFontPixels);
};

// Picks the look by place first: the branches are exclusive, so the first panel name found among
// the ancestors decides. A null w gets the defaults. It is called from polishing, measuring and
// painting, so a value changed here changes all three.
ButtonLook buttonLook(const QWidget* w) {
    ButtonLook look;
    const bool uiButton = isKind(w, "UIButton");
    // This bold lasts only outside the panels; the panel branches below replace the whole font,
    // while playButton keeps it.
    if (uiButton)
        look.font.setBold(true);
    if (within(w, "navigationBar")) {
        look.border = QColor(0x55, 0x55, 0x55);
        look.padding = QMargins(8, 2, 8, 2);
        look.font = font(12, true);
        // The "done" property is read on each call, so a change of it shows at the next repaint
        // without polishing again. Left unset, it counts as false.
        if (named(w, "navigationRightButton") && w->property("done").toBool()) {
            look.background = QColor(0x1f, 0x5f, 0xd1);
            look.border = QColor(0x3b, 0x7b, 0xea);
            look.pressed = QColor(0x17, 0x4a, 0xa6);
        }
    } else if (within(w, "alertPanel")) {
        // White at a low alpha lets the alert's own fill show through the button.
        look.background = QColor(255, 255, 255, 40);
        look.pressed = QColor(255, 255, 255, 90);
        look.border = QColor(255, 255, 255, 120);
        // A disabled button in an alert looks the same as an enabled one; sheets and loading
        // panels do likewise.
        look.disabledText = look.text;
        look.disabledBorder = look.border;
        look.font = font(14, true);
        if (named(w, "alertCancelButton"))
            look.background = look.pressed = QColor(0, 0, 0, 60);
    } else if (within(w, "actionSheetPanel") || within(w, "loadingPanel")) {
        look.background = QColor(0x3c, 0x3c, 0x40);
        look.pressed = QColor(0x1f, 0x5f, 0xd1);
        look.border = QColor(0x6a, 0x6a, 0x70);
        look.disabledText = look.text;
        look.disabledBorder = look.border;
        look.leftRadius = look.rightRadius = 8;
        look.font = font(16, true);
        if (named(w, "actionSheetCancelButton") || named(w, "loadingCancelButton"))
            look.background = look.pressed = QColor(0x1c, 0x1c, 0x1e);
        if (named(w, "actionSheetDestructiveButton"))
            look.background = look.pressed = QColor(0xb3, 0x26, 0x1e);
    } else if (named(w, "playButton")) {
        // The record screen's "Listen".
        look.border = QColor(0x8e, 0x8e, 0x93);
        look.leftRadius = look.rightRadius = 8;
    }
    return look;
}

/// A rectangle with its own radius on the left and on the right corners.
QPainterPath roundedPath(const QRectF& r, qreal left, qreal right) {
    QPainterPath path;
    // A radius may be at most half of either side, or opposite corners would overlap. A rectangle
    // 100 wide and 9 high with a radius of 6 gets 4.5.
    left = std::min({left, r.width() / 2, r.height() / 2});
    right = std::min({right, r.width() / 2, r.height() / 2});
    path.moveTo(r.left() + left, r.top());
    path.lineTo(r.right() - right, r.top());
    // Qt counts angles counter-clockwise from three o'clock, so a sweep of -90 from 90 turns the
    // top right corner clockwise, the way the whole outline runs. The other corners start at 0,
    // 270 and 180. With a radius of 0 the straight lines meet in a square corner.
    path.arcTo(QRectF(r.right() - 2 * right, r.top(), 2 * right, 2 * right), 90, -90);
    path.lineTo(r.right(), r.bottom() - right);
    path.arcTo(QRectF(r.right() - 2 * right, r.bottom() - 2 * right, 2 * right, 2 * right), 0, -90);
    path.lineTo(r.left() + left, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * left, 2 * left, 2 * left), 270, -90);
    path.lineTo(r.left(), r.top() + left);
    path.arcTo(QRectF(r.left(), r.top(), 2 * left, 2 * left), 180, -90);
    path.closeSubpath();
    return path;
}

/// A filled shape with a border drawn inside its rectangle, as a style sheet's box is.
void drawBox(QPainter* p, const QRect& rect, const QColor& fill, const QColor& border,
             qreal borderWidth, qreal leftRadius, qreal rightRadius) {
    p->save();
    // Square boxes are drawn without smoothing, which keeps their straight edges sharp.
    p->setRenderHint(QPainter::Antialiasing, leftRadius > 0 || rightRadius > 0);
    const qreal half = borderWidth / 2;
    // A pen is centred on its path, so the path moves in by half the border to keep the stroke
    // inside rect. With a 2-point border, a box of 100 by 30 has a path of 98 by 28, and a radius
    // of 6 becomes 5 on the path and 6 again at the outer edge.
    const QRectF r = QRectF(rect).adjusted(half, half, -half, -half);
    const QPainterPath path = roundedPath(r, std::max<qreal>(0, leftRadius - half),
                                          std::max<qreal>(0, rightRadius - half));
    // The width has to be tested because a QPen of width 0 still draws a hairline; callers pass 0
    // when they want no border.
    p->setPen(borderWidth > 0 && border.alpha() > 0 ? QPen(border, borderWidth) : Qt::NoPen);
    p->setBrush(fill.alpha() > 0 ? QBrush(fill) : Qt::NoBrush);
    p->drawPath(path);
    p->restore();
}

/// A panel's fill with a one-point line along its top (or bottom) edge.
void drawPanel(QPainter* p, const QRect& r, const QColor& fill, const QColor& line, bool top) {
    p->fillRect(r, fill);
    // An invalid colour means no line. QRect::bottom() is the last row inside the rectangle, so
    // for a bar of height 44 starting at 0 the line fills row 43.
    if (line.isValid())
        p->fillRect(top ? QRect(r.left(), r.top(), r.width(), 1)
                        : QRect(r.left(), r.bottom(), r.width(), 1),
                    line);
}

// True only if the option really is a slider option. The scroll bar code in drawComplexControl()
// and subControlRect() relies on this and casts again without checking for null.
bool isVerticalBar(const QStyleOptionComplex* option) {
    auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    return bar && bar->orientation == Qt::Vertical;
}

// The vertical scroll bar: 6 points across, a 2-point margin around its handle.
constexpr int kBarMargin = 2;
// With the margin taken off both sides, a handle 2 points wide is left.
constexpr int kBarExtent = 6;
constexpr int kBarMinHandle = 24;

QRect barGroove(const QRect& r) {
    return r.adjusted(kBarMargin, kBarMargin, -kBarMargin, -kBarMargin);
}

// The one source of the handle's place, for painting and for the mouse. For a groove of 200, a
// range of 0 to 300 and a page of 100, the handle is 200 * 100 / 400 = 50 high; at position 150 it
// starts 75 below the groove's top.
QRect barHandle(const QStyleOptionSlider& bar) {
    const QRect groove = barGroove(bar.rect);
    const int range = bar.maximum - bar.minimum;
    const int length = groove.height();
    // The product is taken in 64 bits, since a tall groove times a large page could overflow an
    // int. With nothing to scroll the handle fills the groove.
    int handle = range > 0 ? int(qint64(length) * bar.pageStep / (range + bar.pageStep)) : length;
    // A long list would shrink the handle to almost nothing: a groove of 200 with a range of 9900
    // and a page of 100 gives 2, raised here to 24. In a groove shorter than 24 the lower bound
    // drops to the groove's length, because std::clamp needs its lower bound not to exceed the
    // upper.
    handle = std::clamp(handle, std::min(kBarMinHandle, length), length);
    // The handle travels over what it leaves free of the groove, so at the maximum its lower end
    // meets the groove's end.
    const int y = QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition,
                                                  length - handle, bar.upsideDown);
    return QRect(groove.left(), groove.top() + y, groove.width(), handle);
}

} // namespace

// QProxyStyle takes ownership of the Fusion style handed to it.
AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {
    setObjectName("appStyle");
}

QFont AppStyle::appFont() {
    return font(kFontPixels);
}

QPalette AppStyle::appPalette() {
    QPalette p;
    const QColor white = Qt::white;
    const QColor black = Qt::black;
    // The three groups get the same colours, so the palette alone does not dim disabled widgets.
    // Where disabling should show, buttonLook() and the field colours in polish() say so.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, black);
        p.setColor(g, QPalette::WindowText, white);
        p.setColor(g, QPalette::Base, black);
        p.setColor(g, QPalette::AlternateBase, QColor(0x1c, 0x1c, 0x1e));
        p.setColor(g, QPalette::Text, white);
        p.setColor(g, QPalette::Button, QColor(0x2b, 0x2b, 0x2b));
        p.setColor(g, QPalette::ButtonText, white);
        p.setColor(g, QPalette::BrightText, white);
        p.setColor(g, QPalette::Highlight, QColor(0x1f, 0x5f, 0xd1));
        p.setColor(g, QPalette::HighlightedText, white);
        p.setColor(g, QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
        p.setColor(g, QPalette::ToolTipBase, QColor(0x2b, 0x2b, 0x2b));
        p.setColor(g, QPalette::ToolTipText, white);
        p.setColor(g, QPalette::Light, QColor(0x5a, 0x5a, 0x64));
        p.setColor(g, QPalette::Midlight, QColor(0x44, 0x44, 0x44));
        p.setColor(g, QPalette::Mid, QColor(0x3a, 0x3a, 0x3a));
        p.setColor(g, QPalette::Dark, QColor(0x1c, 0x1c, 0x1e));
        p.setColor(g, QPalette::Shadow, black);
    }
    return p;
}

QPalette AppStyle::standardPalette() const {
    return appPalette();
}

// The palette passed in is replaced whole, so desktop theme colours do not reach the app through
// it.
void AppStyle::polish(QPalette& palette) {
    palette = appPalette();
}

void AppStyle::polish(QWidget* w) {
    // The base style goes first, so that what follows overrides its settings.
    QProxyStyle::polish(w);
    // Every button shows when the mouse is over it.
    if (qobject_cast<QAbstractButton*>(w))
        w->setAttribute(Qt::WA_Hover);
    // Taken once, at polishing. A widget renamed later keeps the font and text colour of its old
    // name until it is polished again, although the draw functions look at the new name straight
    // away.
    const QByteArray name = w->objectName().toLatin1();
    const auto is = [&](const char* n) { return name == n; };

    // Panels that paint a background of their own.
    if (is("window") || is("navigationView") || is("navigationContent") || is("view") ||
        is("navigationBar") || is("alertPanel") || is("actionSheetPanel") || is("loadingPanel") ||
        is("tapHint") || is("playbackView") || is("peoplePicker"))
        w->setAttribute(Qt::WA_StyledBackground);
    // A panel's border is inside it: what it lays out sits within.
    if (is("alertPanel"))
        w->setContentsMargins(2, 2, 2, 2);
    else if (is("actionSheetPanel") || is("loadingPanel"))
        w->setContentsMargins(0, 1, 0, 0);

    if (auto* button = qobject_cast<QPushButton*>(w)) {
        // Qt measures and draws the label in the widget's own font, so the look's font has to be
        // set on the button itself. It depends on the button's ancestors, so the button should
        // already be in its panel when it is polished.
        button->setFont(buttonLook(button).font);
        return;
    }
    if (isField(w)) {
        QPalette p = w->palette();
        // Both groups are set alike so that a field does not change when its window loses the
        // focus.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(g, QPalette::Text, Qt::black);
            p.setColor(g, QPalette::Base, Qt::white);
        }
        // A disabled field turns grey. PE_PanelLineEdit and CE_ShapedFrame take their fill from
        // this group.
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x36, 0x36, 0x36));
        p.setColor(QPalette::Disabled, QPalette::Base, QColor(0xb8, 0xb8, 0xbc));
        p.setColor(QPalette::Highlight, QColor(0x1f, 0x5f, 0xd1));
        p.setColor(QPalette::HighlightedText, Qt::white);
        w->setPalette(p);
        w->setFont(is("promptTextView") ? font(16, true) : font(14));
        if (auto* area = qobject_cast<QFrame*>(w); area && !qobject_cast<QLineEdit*>(w)) {
            // With a frame, QFrame asks for CE_ShapedFrame, where a text area's rounded box and
            // its fill are drawn. The viewport must then not fill itself, or it would cover that
            // box.
            area->setFrameShape(QFrame::StyledPanel);
            if (auto* scroll = qobject_cast<QAbstractScrollArea*>(w))
                scroll->viewport()->setAutoFillBackground(false);
        }
        return;
    }
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && !isField(w)) {
        // Lists and pages: the colour behind the content is painted as a panel rather than
        // filled as an opaque widget, so the list itself still counts as seen where its rows
        // are (an opaque viewport hides its scroll area from visibleRegion()).
        area->viewport()->setAutoFillBackground(false);
        // This attribute makes Qt ask the style for PE_Widget on the viewport, and drawPrimitive()
        // answers by filling it with the palette's Base colour.
        area->viewport()->setAttribute(Qt::WA_StyledBackground);
    }
    // A light list in a dark app, so each text role used has to turn dark with it. The viewport
    // inherits this palette, which is how its background becomes light as well.
    if (is("pickerList")) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, QColor(0xf2, 0xf2, 0xf2));
        p.setColor(QPalette::Text, Qt::black);
        p.setColor(QPalette::WindowText, Qt::black);
        p.setColor(QPalette::Highlight, QColor(0xc8, 0xd8, 0xf8));
        p.setColor(QPalette::HighlightedText, Qt::black);
        w->setPalette(p);
        w->setFont(font(18));
        if (auto* frame = qobject_cast<QFrame*>(w))
            frame->setFrameShape(QFrame::StyledPanel);
        return;
    }
    if (auto* bar = qobject_cast<QProgressBar*>(w)) {
        // The groove's radius of 4 suits this height and gives the bar nearly round ends.
        bar->setMaximumHeight(9);
        return;
    }
    if (isKind(w, "UITableView")) {
        // isKind() compares names only, so this cast rests on UITableView being a QFrame.
        static_cast<QFrame*>(w)->setFrameShape(QFrame::NoFrame);
        return;
    }

    // Texts by name: titles, the rows' text, the notes on some screens.
    struct Text {
        const char* name;
        int pixels;
        bool bold;
    };
    // Matched by exact object name. Buttons, fields, the picker list, progress bars and tables
    // have returned by now, so an entry for one of those would have no effect.
    static constexpr Text texts[] = {
        {"navigationTitle", 16, true},   {"cellText", 15, true},
        {"alertTitle", 16, true},        {"alertMessage", 14, false},
        {"actionSheetTitle", 13, false}, {"loadingTitle", 16, true},
        {"playingTitle", 15, true},      {"recordingText", 16, true},
        {"emptyListText", 15, false},
    };
    for (const Text& t : texts)
        if (is(t.name))
            w->setFont(font(t.pixels, t.bold));
    // WindowText is the role a label draws its text with. Setting it without a group changes the
    // active, inactive and disabled colours together.
    const auto textColor = [w](const QColor& c) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c);
        w->setPalette(p);
    };
    if (is("actionSheetTitle")) {
        const QWidget* panel = w->parentWidget();
        // The default sheet has a light panel, which needs dark text; the black sheets keep the
        // palette's white. The style is read from the direct parent while polishing, so it must be
        // set by then, whereas the panel's background looks it up at each paint.
        if (panel && panel->property("sheetStyle").toString() == QLatin1String("default"))
            textColor(QColor(0x1c, 0x1c, 0x1e));
    } else if (is("recordingText")) {
        textColor(QColor(0xff, 0x45, 0x3a));
    } else if (is("emptyListText")) {
        textColor(QColor(0xc8, 0xc8, 0xcc));
    } else if (is("tapHint")) {
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setContentsMargins(12, 4, 12, 4);
    }
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                             const QWidget* w) const {
    // A case that returns has finished the drawing, even if it drew nothing; one that breaks hands
    // the element to Fusion.
    switch (element) {
    case PE_Widget: {
        if (!w)
            break;
        const QRect r = option->rect;
        const QByteArray name = w->objectName().toLatin1();
        auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        // Tested before the names, so a scroll area's viewport gets its list or page background
        // whatever it is called.
        if (area && area->viewport() == w) {
            p->fillRect(r, w->palette().brush(QPalette::Base));
        } else if (name == "window" || name == "navigationView" || name == "navigationContent" ||
                   name == "view" || name == "peoplePicker") {
            p->fillRect(r, Qt::black);
        } else if (name == "navigationBar") {
            drawPanel(p, r, w->palette().color(QPalette::Window), QColor(0x3a, 0x3a, 0x3a), false);
        } else if (name == "alertPanel") {
            // The border of 2 fills exactly the contents margins that polish() gives this panel,
            // so what it lays out does not touch the line.
            drawBox(p, r, QColor(18, 34, 74, 246), QColor(255, 255, 255, 200), 2, 10, 10);
        } else if (name == "actionSheetPanel") {
            // A missing or unknown style falls to the light panel at the end.
            const QString style = w->property("sheetStyle").toString();
            if (style == QLatin1String("blackTranslucent"))
                drawPanel(p, r, QColor(0, 0, 0, 200), QColor(0x55, 0x55, 0x55), true);
            else if (style == QLatin1String("blackOpaque"))
                drawPanel(p, r, Qt::black, QColor(0x88, 0x88, 0x88), true);
            else
                drawPanel(p, r, QColor(230, 230, 235, 245), QColor(0x88, 0x88, 0x88), true);
        } else if (name == "loadingPanel") {
            // Translucent, but dark enough that the rows under it do not read through its
            // title.
            drawPanel(p, r, QColor(12, 12, 14, 245), QColor(0x55, 0x55, 0x55), true);
        } else if (name == "tapHint") {
            // No border: a width of 0 draws no outline.
            drawBox(p, r, QColor(0, 0, 0, 160), QColor(), 0, 8, 8);
        } else if (name == "playbackView") {
            drawPanel(p, r, colorProperty(w, "panelColor", QColor(0x1c, 0x1c, 0x20)),
                      QColor(0x5a, 0x5a, 0x64), true);
        } else if (isKind(w, "UIControl") && (option->state & State_HasFocus)) {
            drawBox(p, r, QColor(), FocusRing::color(), FocusRing::kWidth, 0, 0);
        }
        return;
    }
    case PE_PanelLineEdit: {
        // A read-only line edit can hold the focus, but it keeps the thin grey border.
        const bool focused = (option->state & State_HasFocus) && isEditableField(w);
        const bool enabled = option->state & State_Enabled;
        // The group is chosen by the enabled state, so a field in an inactive window still uses
        // the active colour.
        const QColor fill =
            option->palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Base);
        drawBox(p, option->rect, fill, focused ? FocusRing::color() : QColor(0x8a, 0x8a, 0x90),
                focused ? FocusRing::kWidth : 1, 5, 5);
        return;
    }
    case PE_FrameLineEdit:
        return; // the panel has drawn it
    case PE_PanelItemViewItem: {
        auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        // Only the selected row of the picker is drawn here; its other rows, and items in other
        // lists, are left to Fusion.
        if (item && (item->state & State_Selected) && w && within(w, "pickerList")) {
            // The picked row: a band in the highlight, shaded top to bottom, with an edge.
            const QColor h = option->palette.color(QPalette::Highlight);
            QLinearGradient band(option->rect.topLeft(), option->rect.bottomLeft());
            band.setColorAt(0, h.lighter(102));
            band.setColorAt(1, h.darker(104));
            p->fillRect(option->rect, band);
            p->setPen(h.darker(115));
            p->setBrush(Qt::NoBrush);
            // An outline drawn with a one-point pen reaches one point past the rectangle's width
            // and height, so both are cut by one to stay within the row.
            p->drawRect(option->rect.adjusted(0, 0, -1, -1));
            return;
        }
        break;
    }
    case PE_IndicatorCheckBox: {
        // A light square on the black screens, filled in the accent colour when on.
        const QRect box = option->rect.adjusted(1, 1, -1, -1);
        const bool on = option->state & State_On;
        // The fill alone tells on from off; no tick is drawn.
        drawBox(p, box, on ? QColor(255, 200, 60) : QColor(Qt::black),
                (option->state & State_HasFocus) ? FocusRing::color() : QColor(Qt::white),
                (option->state & State_HasFocus) ? FocusRing::kWidth : 1, 2, 2);
        return;
    }
    case PE_FrameFocusRect:
        return; // what has the keyboard shows it with its own frame
    case PE_PanelButtonCommand:
    case PE_FrameButtonBevel:
    case PE_PanelButtonBevel:
        return; // drawn with the label in CE_PushButton
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, p, w);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                           const QWidget* w) const {
    switch (element) {
    case CE_PushButton: {
        auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!button)
            break;
        const ButtonLook look = buttonLook(w);
        const bool enabled = button->state & State_Enabled;
        // State_On counts as held down, so a checkable button keeps the pressed face for as long
        // as it is checked. A disabled button shows neither this face nor the mouse frame.
        const bool down = enabled && (button->state & (State_Sunken | State_On));
        const bool focused = button->state & State_HasFocus;
        const bool hover = enabled && (button->state & State_MouseOver);
        // Held down: a light face; under the mouse: a light frame; with the keyboard: the
        // focus frame, which wins.
        const QColor border = focused   ? FocusRing::color()
                              : down    ? FocusRing::pressedColor()
                              : hover   ? FocusRing::hoverColor()
                              : enabled ? look.border
                                        : look.disabledBorder;
        // The box is drawn inside the button's rectangle, so a wider frame grows inwards and the
        // button does not change size with its state.
        drawBox(p, button->rect, down ? FocusRing::pressedColor() : look.background, border,
                focused || hover || down ? FocusRing::kWidth : 1, look.leftRadius,
                look.rightRadius);
        QStyleOptionButton label = *button;
        // A default button of 80 by 30 loses 11 at each side and 5 above and below, which leaves
        // 58 by 20 for the label.
        label.rect = subElementRect(SE_PushButtonContents, button, w);
        const QColor text = down      ? FocusRing::pressedTextColor()
                            : enabled ? look.text
                                      : look.disabledText;
        // The three groups get the same colour, so the label comes out right whichever group
        // Fusion reads.
        label.palette.setColor(QPalette::Active, QPalette::ButtonText, text);
        label.palette.setColor(QPalette::Inactive, QPalette::ButtonText, text);
        label.palette.setColor(QPalette::Disabled, QPalette::ButtonText, text);
        label.state &= ~(State_Sunken | State_On); // the label does not shift when pressed
        // Fusion's own label, which draws a disabled text dimmed; the look has said how.
        label.state |= State_Enabled;
        QProxyStyle::drawControl(CE_PushButtonLabel, &label, p, w);
        return;
    }
    case CE_ShapedFrame: {
        // Text areas get their box here and line edits in PE_PanelLineEdit; the two must match for
        // the fields to look alike.
        if (isField(w)) {
            const bool focused = (option->state & State_HasFocus) && isEditableField(w);
            const bool enabled = option->state & State_Enabled;
            const QColor fill = option->palette.color(
                enabled ? QPalette::Active : QPalette::Disabled, QPalette::Base);
            drawBox(p, option->rect, fill, focused ? FocusRing::color() : QColor(0x8a, 0x8a, 0x90),
                    focused ? FocusRing::kWidth : 1, 5, 5);
            return;
        }
        if (named(w, "pickerList")) {
            // Two points of frame: a thin grey line, or the focus frame.
            const bool focused = option->state & State_HasFocus;
            drawBox(p, option->rect, option->palette.color(QPalette::Base),
                    focused ? FocusRing::color() : QColor(0x88, 0x88, 0x88),
                    focused ? FocusRing::kWidth : 1, 0, 0);
            return;
        }
        break;
    }
    case CE_ProgressBarGroove:
        drawBox(p, option->rect, QColor(0x33, 0x33, 0x33), QColor(0x55, 0x55, 0x55), 1, 4, 4);
        return;
    case CE_ProgressBarContents: {
        auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        if (!bar)
            break;
        const QRect inside = bar->rect.adjusted(1, 1, -1, -1);
        // Widened before subtracting, since the distance between two ints may not fit in an int.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        // A bar whose minimum equals its maximum has no progress to measure, so just the groove
        // shows. The same goes for a bar still at its minimum.
        if (range <= 0 || bar->progress <= bar->minimum)
            return;
        // With 198 points inside and progress 25 of 0 to 100, the width is 49.5, cut to 49.
        const int width =
            int(inside.width() * double(qint64(bar->progress) - bar->minimum) / double(range));
        QRect chunk = inside;
        // Progress past the maximum is held at the full width.
        chunk.setWidth(std::min(width, inside.width()));
        if (bar->direction == Qt::RightToLeft && !bar->invertedAppearance)
            chunk.moveRight(inside.right()); // it fills in the direction the language reads
        drawBox(p, chunk, QColor(0x3b, 0x7b, 0xea), QColor(), 0, 3, 3);
        return;
    }
    case CE_ProgressBarLabel:
        return;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, p, w);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* p, const QWidget* w) const {
    if (control == CC_ScrollBar && isVerticalBar(option)) {
        // A thin light handle on nothing: the list shows through the groove.
        auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // With nothing to scroll, no handle is drawn. Elsewhere the radius of 2 is cut to half the
        // handle's 2-point width, which gives round ends.
        if (bar->maximum > bar->minimum)
            drawBox(p, barHandle(*bar), QColor(255, 255, 255, 90), QColor(), 0, 2, 2);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, p, w);
}

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                               SubControl sub, const QWidget* w) const {
    if (control == CC_ScrollBar && isVerticalBar(option)) {
        auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // Qt finds the part under the mouse from these rectangles, so they have to come from the
        // same functions as the painted handle.
        const QRect groove = barGroove(bar->rect);
        const QRect handle = barHandle(*bar);
        switch (sub) {
        case SC_ScrollBarGroove:
            return groove;
        case SC_ScrollBarSlider:
            return handle;
        case SC_ScrollBarSubPage:
            // The two page areas and the handle fill the groove without gap or overlap. With a
            // groove over rows 2 to 201 and a handle over 77 to 126, this area is 75 high, and the
            // one below starts at 127 and is 75 high too.
            return QRect(groove.left(), groove.top(), groove.width(), handle.top() - groove.top());
        case SC_ScrollBarAddPage:
            return QRect(groove.left(), handle.bottom() + 1, groove.width(),
                         groove.bottom() - handle.bottom());
        default:
            return {}; // no arrows
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, w);
}

QRect AppStyle::subElementRect(SubElement element, const QStyleOption* option,
                               const QWidget* w) const {
    if (element == SE_LineEditContents && isField(w))
        // Inside the one-point border and the padding.
        return option->rect.adjusted(7, 3, -7, -3);
    if (element == SE_PushButtonFocusRect)
        return {};
    // Takes off what sizeFromContents() adds for a push button: the padding and one point of
    // border on each side. If the two differed, labels would be cut off or sit in spare room.
    if (element == SE_PushButtonContents && qobject_cast<const QPushButton*>(w))
        return option->rect.marginsRemoved(buttonLook(w).padding + QMargins(1, 1, 1, 1));
    return QProxyStyle::subElementRect(element, option, w);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* w) const {
    switch (metric) {
    case PM_ScrollBarExtent:
        // A call without a scroll bar widget is answered as for a vertical bar; horizontal bars
        // keep Fusion's extent.
        if (auto* bar = qobject_cast<const QScrollBar*>(w);
            !bar || bar->orientation() == Qt::Vertical)
            return kBarExtent;
        break;
    case PM_ScrollBarSliderMin:
        return kBarMinHandle;
    // The frame width decides where a scroll area's content begins, so it has to leave room for
    // the borders that CE_ShapedFrame paints.
    case PM_DefaultFrameWidth:
        if (isField(w))
            return 1;
        if (named(w, "pickerList"))
            return 2;
        if (isKind(w, "UITableView") || isKind(w, "UIWebView"))
            return 0;
        break;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        // The label stays put when the button goes down; colour alone shows the press.
        return 0;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, w);
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* w) const {
    switch (type) {
    case CT_PushButton: {
        // The text, the padding and the one-point border: no minimum width of its own.
        const ButtonLook look = buttonLook(w);
        // A text of 40 by 15 with the default padding makes a button of 62 by 25.
        return size + QSize(look.padding.left() + look.padding.right() + 2,
                            look.padding.top() + look.padding.bottom() + 2);
    }
    case CT_LineEdit:
        // Twice the insets of 7 and 3 that subElementRect() takes from the field's contents.
        if (isField(w))
            return size + QSize(14, 6);
        break;
    case CT_ItemViewItem:
        if (w && named(w, "pickerList")) {
            QSize s = QProxyStyle::sizeFromContents(type, option, size, w);
            // A row is at least 34 high, and higher when its content asks for more.
            s.setHeight(std::max(s.height(), 34));
            return s;
        }
        break;
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, size, w);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* w,
                        QStyleHintReturn* returnData) const {
    if (hint == SH_ItemView_ShowDecorationSelected && named(w, "pickerList"))
        return 1; // the whole row is marked, as a picker marks it
    return QProxyStyle::styleHint(hint, option, w, returnData);
}
