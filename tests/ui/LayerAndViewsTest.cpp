/*
 * Runs the Qt-backed views in real widgets and checks what they show: layer animations, text
 * decoding, picture placement, button states, the level meter's painting, progress pinning and the
 * loading sheet. Time-dependent checks wait on a condition with UiTest::waitUntil, and a condition
 * that stays false turns the same call into a pause of fixed length. The meter tests choose the
 * levels through a source callback, poll with refresh(), and compare what shownIn grabs from the
 * window with a fresh meter painted whole by wholeMeter.
 */
#include "CALayer.h"
#include "DisplayText.h"
#include "LevelMeterView.h"
#include "LoadingSheet.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIProgressView.h"
#include "UITableViewCell.h"
#include "UIView.h"
#include "UIWindow.h"
#include "UiTestSupport.h"

#include "RunLoop.h"

#include <QBackingStore>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// Reads the opacity from the widget's graphics effect. A widget without an opacity effect counts
// as fully opaque, so 1.0 does not tell the two cases apart.
double shownOpacity(QWidget* w) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// A 320x130 view in a shown 320x460 parent. Positions are centres in the parent, so centre y 525
// puts the view's top at 460, just below the visible area, and 395 makes it span 330 to 460, flush
// with the bottom.
class LayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UiTest::application();
        parent.resize(320, 460);
        view.setParent(&parent);
        view.resize(320, 130);
        parent.show();
    }
    // The animation switch is shared by all views, so a test that turns it on must not leak it
    // into the next one. WithAnimationsOffTheEndStateShowsAtOnce relies on finding it off.
    void TearDown() override { UIView::setAnimationsEnabled(false); }
    // Declared before view so that it is destroyed after it: the view then leaves its parent
    // first, and the parent does not try to delete a child that is a member here.
    QWidget parent;
    QWidget view;
};

TEST_F(LayerTest, SlideInWithThreeEaseOutAnimationsEndsInTheStateSetOnTheLayer) {
    UIView::setAnimationsEnabled(true);
    CALayer& layer = CALayer::layerOf(&view);
    EXPECT_EQ(&CALayer::layerOf(&view), &layer) << "one layer per view";
    UIView::setCenter(&view, {160.0, 460.0 + 65.0});
    layer.setOpacity(0.0f);
    for (const auto& [path, key, to] : {std::tuple{"position.y", "animatePositionY", 460.0 - 65.0},
                                        std::tuple{"position.x", "animatePositionX", 160.0},
                                        std::tuple{"opacity", "animateOpacity", 0.8}}) {
        // No start value is given, so each animation begins at what the view has now: centre y 525
        // and opacity 0. The x animation ends where it starts, at 160.
        auto a = CABasicAnimation::animationWithKeyPath(path);
        a.toValue = to;
        a.duration = 0.3;
        a.timingFunction = CAMediaTimingFunction::EaseOut;
        layer.addAnimation(a, key);
    }
    // Sets the final opacity while the fade is still running. The running animation must win on
    // screen until it ends, or the view would flash at 0.8 before fading in.
    layer.setOpacity(0.8f);
    EXPECT_EQ(layer.animationKeys().size(), 3u);
    EXPECT_LT(shownOpacity(&view), 0.5) << "the animation starts from the old value";
    ASSERT_TRUE(UiTest::waitUntil([&] { return layer.animationKeys().empty(); }));
    // Widget geometry is in whole pixels, so a centre may be half a pixel off; 0.51 allows for
    // that and no more.
    EXPECT_NEAR(UIView::center(&view).y(), 395.0, 0.51);
    EXPECT_NEAR(UIView::center(&view).x(), 160.0, 0.51);
    EXPECT_NEAR(shownOpacity(&view), 0.8, 1e-6);
}

TEST_F(LayerTest, PulseRepeatsAndReversesUntilRemovedThenShowsTheLayersOpacity) {
    UIView::setAnimationsEnabled(true);
    CALayer& layer = CALayer::layerOf(&view);
    auto pulse = CABasicAnimation::animationWithKeyPath("opacity");
    pulse.toValue = 0.3;
    pulse.duration = 0.3;
    // At 0.3 s each way, 100 repeats last about a minute, far beyond this test, so only the
    // removal below can end the pulse.
    pulse.repeatCount = 100;
    pulse.autoreverses = true;
    pulse.timingFunction = CAMediaTimingFunction::EaseOut;
    layer.addAnimation(pulse, "opacity");
    ASSERT_NE(layer.animationForKey("opacity"), nullptr);
    EXPECT_EQ(layer.animationForKey("opacity")->repeatCount, 100);
    double lowest = 1.0;
    // Used as a sampler: the condition never holds, so it runs for the full 400 ms and notes the
    // lowest opacity seen. The first downward leg ends at 300 ms, which leaves time to get below
    // 0.5.
    UiTest::waitUntil(
        [&] {
            lowest = std::min(lowest, shownOpacity(&view));
            return false;
        },
        std::chrono::milliseconds(400));
    EXPECT_LT(lowest, 0.5);
    EXPECT_NE(layer.animationForKey("opacity"), nullptr) << "still pulsing";
    layer.removeAnimationForKey("opacity");
    EXPECT_TRUE(layer.animationKeys().empty());
    // The layer's own opacity was never set, so it is still 1.0; the value reached by the pulse
    // must not stay behind.
    EXPECT_DOUBLE_EQ(shownOpacity(&view), 1.0);
}

TEST_F(LayerTest, WithAnimationsOffTheEndStateShowsAtOnce) {
    CALayer& layer = CALayer::layerOf(&view);
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade.toValue = 0.0;
    fade.duration = 0.3;
    // With animations off no key may remain, and the target 0.0 must not hide the 0.25 set on the
    // layer next.
    layer.addAnimation(fade, "fade");
    layer.setOpacity(0.25f);
    EXPECT_TRUE(layer.animationKeys().empty());
    EXPECT_NEAR(shownOpacity(&view), 0.25, 1e-6);
}

TEST(DisplayText, ServerTextIsUtf8AndOtherBytesAreLatin1) {
    UiTest::application();
    struct Case {
        const char* bytes;
        const char* shown; // UTF-8
    } cases[] = {
        {"Plain", "Plain"},
        {"Zo\xc3\xab \xd0\x9f\xd1\x80\xd0\xb8 \xf0\x9f\x8e\x89",
         "Zo\xc3\xab \xd0\x9f\xd1\x80\xd0\xb8 \xf0\x9f\x8e\x89"},
        {"Zo\xeb M\xfcller", "Zo\xc3\xab M\xc3\xbcller"}, // Latin-1, not dropped
        {"caf\xc3", "caf\xc3\x83"},                       // a cut sequence: Latin-1 as well
    };
    // Each string goes through displayText, a label and a table cell, which must agree. One bad
    // sequence makes the whole string Latin-1: in "caf\xc3" the last byte opens a two-byte
    // sequence that never ends, so it becomes the character U+00C3, in UTF-8 c3 83.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(displayText(c.bytes), QString::fromUtf8(c.shown));
        UILabel label;
        label.setText(std::string(c.bytes));
        EXPECT_EQ(label.text(), QString::fromUtf8(c.shown));
        UITableViewCell cell(UITableViewCellStyle::Default, "text");
        cell.setText(c.bytes);
        EXPECT_EQ(cell.text(), c.shown);
    }
}

TEST(ImageView, CentreKeepsThePictureSizeAndAspectFillCoversTheView) {
    UiTest::application();
    struct Case {
        QSize picture;
        UIViewContentMode mode;
        QRectF expected;
    };
    // Center offsets by half the spare room: a 100x50 picture in 320x420 lands at (320-100)/2 =
    // 110 and (420-50)/2 = 185. Aspect fill scales by the larger of the two ratios and centres the
    // overflow: 320x480 has ratios 1 and 0.875, keeps its size, and its 60 extra rows give y =
    // -30.
    const Case cases[] = {
        {{320, 420}, UIViewContentMode::Center, QRectF(0, 0, 320, 420)},
        {{100, 50}, UIViewContentMode::Center, QRectF(110, 185, 100, 50)},
        {{320, 480}, UIViewContentMode::ScaleAspectFill, QRectF(0, -30, 320, 480)},
        {{640, 420}, UIViewContentMode::ScaleAspectFill, QRectF(-160, 0, 640, 420)},
        {{160, 210}, UIViewContentMode::ScaleAspectFill, QRectF(0, 0, 320, 420)},
    };
    for (const Case& c : cases) {
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        UIImageView view{UIImage(picture)};
        view.resize(320, 420);
        view.setContentMode(c.mode);
        EXPECT_EQ(view.imageRect(), c.expected);
        // Scaling affects only the placement; the view still hands back the picture at its own
        // size.
        EXPECT_EQ(view.image().size(), QSizeF(c.picture));
    }
}

TEST(Button, OnePicturePerStateWithTheNormalOneAsFallback) {
    UiTest::application();
    UIButton button;
    const UIImage stop = UIImage::imageNamed("icon_stop.png");
    const UIImage play = UIImage::imageNamed("icon_play.png");
    ASSERT_FALSE(stop.isNull());
    ASSERT_FALSE(play.isNull());
    button.setImage(stop, UIControlState::Normal);
    button.setEnabled(false);
    EXPECT_EQ(button.currentImage().image(), stop.image()) << "no disabled picture: the normal one";
    // Pictures are now set for every state while the button is disabled, which must change neither
    // its state nor its enabled flag.
    for (auto state : {UIControlState::Normal, UIControlState::Highlighted,
                       UIControlState::Disabled, UIControlState::Selected})
        button.setImage(play, state);
    EXPECT_EQ(button.currentState(), UIControlState::Disabled);
    EXPECT_EQ(button.currentImage().image(), play.image());
    button.setEnabled(true);
    EXPECT_EQ(button.currentImage().image(), play.image());
}

TEST(LevelMeter, PollsItsSourceWhileAttached) {
    UiTest::application();
    LevelMeterView meter;
    EXPECT_FALSE(meter.isAttached());
    int polls = 0;
    // Setting a source is what attaches the meter; from then on it polls by itself, and the test
    // only counts the calls.
    meter.setLevelSource([&](LevelMeterView::Levels& levels) {
        ++polls;
        // The second bar is out of range on purpose: an average of 2.0 and a NaN peak must both
        // come out as 1.0. NaN compares false with everything, so a plain range check could let it
        // through.
        levels = {{0.5f, 0.9f}, {2.0f, NAN}};
    });
    EXPECT_TRUE(meter.isAttached());
    ASSERT_TRUE(UiTest::waitUntil([&] { return polls >= 3; }));
    ASSERT_EQ(meter.levels().size(), 2u);
    EXPECT_FLOAT_EQ(meter.levels()[0].average, 0.5f);
    EXPECT_FLOAT_EQ(meter.levels()[1].average, 1.0f) << "pinned to full scale";
    EXPECT_FLOAT_EQ(meter.levels()[1].peak, 1.0f);
    meter.detach();
    const int after = polls;
    // A pause during which a poll timer still running would raise the count, so an unchanged count
    // shows that detach() stopped it.
    UiTest::waitUntil([] { return false; }, std::chrono::milliseconds(80));
    EXPECT_EQ(polls, after);
    EXPECT_FALSE(meter.isAttached());
    EXPECT_TRUE(meter.levels().empty());
}

// What the window shows of an area: its backing store on the offscreen platform, the X
// server's copy under xcb.
QImage shownIn(QWidget& window, const QRect& area) {
    // Delivers pending paint events first, so the grab shows the window after the toolkit's own
    // repaints. The fixed RGB32 format lets grabs be compared directly with wholeMeter.
    QCoreApplication::processEvents();
    return QGuiApplication::primaryScreen()
        ->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Paints over an area of the window behind the toolkit's back, so that what is put on screen
// afterwards can be told from what was left alone.
void scribble(QWidget& window, const QRect& area, QColor colour) {
    QBackingStore* store = window.backingStore();
    store->beginPaint(QRegion(area));
    {
        // The inner block ends the painter before endPaint(), which must not be called while a
        // painter is still active on the store's device.
        QPainter p(store->paintDevice());
        p.fillRect(area, colour);
    }
    store->endPaint();
    store->flush(QRegion(area));
}

// The expected picture: a separate meter, never put on screen, rendered in one full paint by
// grab(). It needs the levels to be read as soon as the source is set, since no events are
// processed in between.
QImage wholeMeter(QSize size, const LevelMeterView::Levels& levels) {
    LevelMeterView whole;
    whole.resize(size);
    whole.setLevelSource([&](LevelMeterView::Levels& out) { out = levels; });
    return whole.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/// A meter at `at` in `window`, resized to `size`, shown and exposed (check isExposed()).
LevelMeterView* meterInShownWindow(QWidget& window, QSize size, QRect at) {
    window.resize(size);
    auto* meter = new LevelMeterView(&window);
    meter->setGeometry(at);
    // The window handle exists only once the window has been created on the platform, so show()
    // comes before the wait that uses it. The window owns the meter.
    window.show();
    UiTest::waitUntil([&] { return window.windowHandle()->isExposed(); });
    return meter;
}

// A poll puts on screen only the stretch that moved, and what the window then shows is what a
// meter painted whole at the new levels shows: no stale lamps left behind by partial repaints.
TEST(LevelMeter, PutsOnScreenOnlyWhatMovedAndShowsWhatAWholePaintShows) {
    UiTest::application();
    QWidget window;
    LevelMeterView* meter = meterInShownWindow(window, QSize(320, 40), QRect(20, 10, 280, 24));
    ASSERT_TRUE(window.windowHandle()->isExposed());
    const LevelMeterView::Levels start = {{0.5f, 0.9f}, {0.3f, 0.4f}};
    LevelMeterView::Levels now = start;
    // The source reads `now` by reference, so the test picks the levels of the next poll by
    // assigning to it.
    meter->setLevelSource([&](LevelMeterView::Levels& levels) { levels = now; });
    ASSERT_TRUE(UiTest::waitUntil([&] { return meter->levels().size() == 2; }));
    UiTest::waitUntil([] { return false; }, std::chrono::milliseconds(100));

    // Upper bounds in pixels for the width a poll may touch. Over the full 280 pixels a change of
    // 0.02 is 5.6 pixels and one of 0.05 is 14, hence 10 and 20 with some margin; 280 is the whole
    // meter.
    const struct {
        LevelMeterView::Levels levels;
        int mostRepaintedWidth; // 0: nothing
    } steps[] = {
        {start, 0},                           // unchanged levels: polled, nothing repainted
        {{{0.52f, 0.9f}, {0.3f, 0.4f}}, 10},  // one bar's end moves by a few pixels
        {{{0.52f, 0.95f}, {0.3f, 0.4f}}, 20}, // a peak mark moves
        {{{0.1f, 0.2f}, {0.8f, 0.8f}}, 280},  // both bars jump
        {{{0.0f, 0.0f}, {0.0f, 0.0f}}, 280},  // silence: no peak marks
    };
    // Must be a colour the meter does not paint, because a pixel of this colour counts as
    // untouched.
    const QColor marker(0xff, 0x00, 0xff);
    // What each poll puts on screen: over pixels scribbled on just before, from the levels of
    // the step before shown whole.
    LevelMeterView::Levels before = start;
    for (const auto& step : steps) {
        // Brings the window to the previous step's levels in full before scribbling, so the
        // refresh() after it has exactly one step's difference to paint.
        now = before;
        meter->refresh();
        meter->update();
        shownIn(window, meter->geometry());
        scribble(window, meter->geometry(), marker);
        now = step.levels;
        meter->refresh();
        const QImage shown = shownIn(window, meter->geometry());
        // Start values for an empty range: if nothing was repainted, the width is -1 - 280 + 1 =
        // -280, which meets a bound of 0. A single repainted column gives 1.
        int left = shown.width(), right = -1;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixelColor(x, y) != marker) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_LE(right - left + 1, step.mostRepaintedWidth)
            << "levels " << step.levels[0].average << ", " << step.levels[1].average;
        // An empty range would also meet the larger bounds, so steps that change something must
        // show at least one repainted pixel.
        if (step.mostRepaintedWidth > 0) {
            EXPECT_GE(right, left) << "nothing was put on screen";
        }
        before = step.levels;
    }
    // The same polls in a row, each over what the one before left.
    now = start;
    meter->refresh();
    // Asks for a whole repaint, which clears the marker left by the loop above; refresh() alone
    // could leave it where the levels did not move.
    meter->update();
    for (const auto& step : steps) {
        now = step.levels;
        meter->refresh();
        EXPECT_EQ(shownIn(window, meter->geometry()), wholeMeter(meter->size(), step.levels))
            << "levels " << step.levels[0].average << ", " << step.levels[1].average;
    }
    // The source refers to `now`, which goes out of scope before the window that owns the meter,
    // so polling ends here.
    meter->detach();
}

// A poll never draws over what covers the meter (a widget stacked over it) or outside what
// holds it (a panel sliding in with the meter half out of it).
TEST(LevelMeter, LeavesAloneWhatCoversOrClipsIt) {
    UiTest::application();
    QWidget window;
    window.resize(320, 60);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x40, 0x80));
    window.setPalette(dark);
    window.setAutoFillBackground(true);
    auto* meter = new LevelMeterView(&window);
    meter->setGeometry(20, 4, 280, 24);
    // Created after the meter and therefore stacked above it. It hides x 120 to 180 of a meter
    // that spans 20 to 300, so bars have to pass behind it.
    auto* cover = new QWidget(&window);
    cover->setGeometry(120, 0, 60, 30);
    QPalette red;
    red.setColor(QPalette::Window, Qt::red);
    cover->setPalette(red);
    cover->setAutoFillBackground(true);
    auto* holder = new QWidget(&window);
    holder->setGeometry(20, 32, 150, 24);
    // 280 pixels wide in a holder of 150, so its last 130 pixels are cut off. `outside` below
    // starts at x = 170, the holder's right edge, where a stray paint would land.
    auto* clipped = new LevelMeterView(holder);
    clipped->setGeometry(0, 0, 280, 24);
    window.show();
    ASSERT_TRUE(UiTest::waitUntil([&] { return window.windowHandle()->isExposed(); }));
    shownIn(window, window.rect());

    const QImage coverBefore = shownIn(window, cover->geometry());
    const QRect outside(170, 32, 150, 24);
    const QImage outsideBefore = shownIn(window, outside);
    for (float level : {0.1f, 0.9f, 0.2f}) {
        const LevelMeterView::Levels levels = {{level, level}, {1.0f - level, 1.0f}};
        // The levels are captured by value because the meters keep the source after this pass of
        // the loop has ended.
        for (LevelMeterView* m : {meter, clipped})
            m->setLevelSource([=](LevelMeterView::Levels& out) { out = levels; });
        EXPECT_EQ(shownIn(window, cover->geometry()), coverBefore) << "level " << level;
        EXPECT_EQ(shownIn(window, outside), outsideBefore) << "level " << level;
        // The uncovered part of the meter does show the levels.
        const QImage left = shownIn(window, QRect(20, 4, 100, 24));
        // The meter starts at x = 20 and the cover at 120, so its first 100 pixels are free to
        // compare.
        EXPECT_EQ(left, wholeMeter(meter->size(), levels).copy(0, 0, 100, 24)) << "level " << level;
    }
}

// A poll right after the meter moved, before the toolkit has repainted the window, shows the
// meter whole at its new place and nothing of it at the old one.
TEST(LevelMeter, PollRightAfterAMoveShowsTheMeterWholeWhereItIsNow) {
    UiTest::application();
    QWidget window;
    LevelMeterView* meter = meterInShownWindow(window, QSize(320, 80), QRect(20, 4, 280, 24));
    ASSERT_TRUE(window.windowHandle()->isExposed());
    LevelMeterView::Levels now = {{0.2f, 0.3f}, {0.4f, 0.5f}};
    meter->setLevelSource([&](LevelMeterView::Levels& levels) { levels = now; });
    // Taken before the move, while the new place is still bare. The old place must look the same
    // once the meter has left it.
    const QImage empty = shownIn(window, QRect(20, 40, 280, 24));
    meter->move(20, 40);
    now = {{0.8f, 0.9f}, {0.6f, 0.7f}};
    meter->refresh();
    // Unlike shownIn, this processes no events: a repaint by the toolkit would otherwise cover up
    // a poll that painted in the wrong place.
    const auto grabbed = [&](int y) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(window.winId(), 20, y, 280, 24)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(grabbed(40), wholeMeter(meter->size(), now));
    EXPECT_EQ(grabbed(4), empty);
}

TEST(ProgressView, PinsProgressToTheBar) {
    UiTest::application();
    UIProgressView bar;
    // Values outside 0 to 1 go to the nearer end, and NaN, which has no nearer end, counts as no
    // progress.
    for (const auto& [in, out] :
         {std::pair{0.25f, 0.25f}, {-1.0f, 0.0f}, {7.0f, 1.0f}, {NAN, 0.0f}}) {
        bar.setProgress(in);
        EXPECT_FLOAT_EQ(bar.progress(), out);
    }
}

TEST(LoadingSheetTest, ShownAndDismissedFromAWorkerInOrderWhileTheUiThreadWaits) {
    UiTest::application();
    UIWindow window;
    window.makeKeyAndVisible();
    LoadingSheet sheet;
    EXPECT_EQ(sheet.title(), "Loading...");
    std::atomic<bool> shownWhileWaiting{false};
    std::atomic<bool> done{false};
    // Show, check, dismiss and done are issued in this order from the worker. The posted check
    // sees the sheet only if show() and dismiss() keep their place among tasks posted to the main
    // loop.
    std::thread worker([&] {
        sheet.show();
        RunLoop::main().post([&] { shownWhileWaiting = sheet.isShowing(); });
        sheet.dismiss();
        RunLoop::main().post([&] { done = true; });
    });
    // The wait has to keep running posted tasks: `done` is set by one of them, so a plain block
    // here would never end.
    RunLoop::main().waitFor([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_FALSE(sheet.isShowing());
    // A second show() on a visible sheet must not stack another overlay, which the count below
    // checks.
    sheet.show();
    sheet.show();
    EXPECT_TRUE(sheet.isShowing());
    EXPECT_EQ(window.findChildren<QWidget*>("modalOverlay").size(), 1) << "one sheet, reused";
    // The spinner turns while the sheet shows and stops with it: a dismissed sheet must not
    // keep waking the idle UI thread.
    auto* spinner = window.findChild<QWidget*>("loadingSpinner");
    ASSERT_NE(spinner, nullptr);
    auto* turning = spinner->findChild<QTimer*>();
    ASSERT_NE(turning, nullptr);
    EXPECT_TRUE(turning->isActive());
    sheet.dismiss();
    EXPECT_FALSE(turning->isActive());
}

} // namespace
