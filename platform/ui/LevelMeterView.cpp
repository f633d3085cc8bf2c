#include "LevelMeterView.h"

#include <QBackingStore>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

namespace {

float clamp01(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

constexpr int kGap = 2;
constexpr int kPeakWidth = 2;
constexpr int kSegment = 5; // a lamp and the dark line after it
const QColor kBackground(0x10, 0x10, 0x10);

} // namespace

LevelMeterView::LevelMeterView(QWidget* parent) : QWidget(parent) {
    setObjectName("levelMeter");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // It paints every pixel itself, so an update repaints the meter and nothing behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    levels_.reserve(kMaxChannels);
}

void LevelMeterView::setLevelSource(LevelSource source) {
    source_ = std::move(source);
    if (source_) {
        refresh();
        // A timer event straight to the meter: no signal, no slot object.
        timer_.start(1000 / 30, this);
    } else {
        timer_.stop();
        levels_.clear();
        shown_ = {};
        showLevels(true);
    }
}

QRect LevelMeterView::barRect(int channel, int channels) const {
    channels = std::max(1, channels);
    const int barHeight = std::max(1, (height() - kGap * (channels + 1)) / channels);
    return {kGap, kGap + channel * (barHeight + kGap), width() - 2 * kGap, barHeight};
}

LevelMeterView::BarPixels LevelMeterView::pixelsOf(const ChannelLevel& level,
                                                   const QRect& bar) const {
    BarPixels pixels;
    pixels.lit = static_cast<int>(static_cast<float>(bar.width()) * level.average);
    // No peak mark for silence: a mark at the very start looks like a text cursor.
    if (level.peak > 0.0f)
        pixels.peak = static_cast<int>(static_cast<float>(bar.width() - kPeakWidth) * level.peak);
    return pixels;
}

void LevelMeterView::refresh() {
    if (!source_)
        return;
    levels_.clear();
    source_(levels_);
    if (levels_.size() > kMaxChannels)
        levels_.resize(kMaxChannels);
    for (auto& l : levels_) {
        l.average = clamp01(l.average);
        l.peak = std::max(clamp01(l.peak), l.average);
    }
    showLevels(false);
}

void LevelMeterView::showLevels(bool all) {
    const int channels = static_cast<int>(levels_.size());
    if (channels != shownChannels_)
        all = true; // the bars are laid out anew
    shownChannels_ = channels;
    // One rectangle over everything that changed: a single update merges with nothing.
    int left = width(), right = 0, top = height(), bottom = 0;
    for (int c = 0; c < channels; ++c) {
        const QRect bar = barRect(c, channels);
        const BarPixels now = pixelsOf(levels_[c], bar);
        const BarPixels before = std::exchange(shown_[c], now);
        if (now == before)
            continue;
        int from = width(), to = 0;
        const auto add = [&](int a, int b) {
            from = std::min(from, a);
            to = std::max(to, b);
        };
        // The stretch between the old and the new end of the lit part, and both peak marks.
        if (now.lit != before.lit)
            add(std::min(now.lit, before.lit), std::max(now.lit, before.lit));
        if (now.peak != before.peak)
            for (int mark : {now.peak, before.peak})
                if (mark >= 0)
                    add(mark, mark + kPeakWidth);
        left = std::min(left, bar.left() + from);
        right = std::max(right, bar.left() + to);
        top = std::min(top, bar.top());
        bottom = std::max(bottom, bar.top() + bar.height());
    }
    if (all) {
        update();
    } else if (right > left && bottom > top) {
        // On screen now, in the poll's own pass of the event loop: straight into the window's
        // pixels where nothing else shows there, else painted at once rather than through an
        // update request posted to the window and a second pass to handle it.
        const QRect moved(left, top, right - left, bottom - top);
        if (!paintOnStore(moved))
            repaint(moved);
    }
}

void LevelMeterView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_.timerId())
        refresh();
    else
        QWidget::timerEvent(event);
}

void LevelMeterView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showLevels(true);
}

void LevelMeterView::paintPicture(QPainter& p, int alpha, bool peakColour) const {
    p.fillRect(rect(), kBackground);
    const int channels = std::max(1, std::min(shownChannels_, kMaxChannels));
    // Lit from green through yellow to red; the unlit part shows the same scale dimmed, so an
    // idle meter still reads as a meter and not as an empty box.
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0.0, QColor(0x2e, 0xcc, 0x40, alpha));
    g.setColorAt(0.7, QColor(0xff, 0xdc, 0x00, alpha));
    g.setColorAt(1.0, QColor(0xff, 0x41, 0x36, alpha));
    for (int c = 0; c < channels; ++c) {
        const QRect bar = barRect(c, channels);
        p.fillRect(bar, QColor(0x1a, 0x1a, 0x1a));
        p.fillRect(bar, g);
        if (peakColour)
            p.fillRect(bar, Qt::white);
        for (int x = bar.left() + kSegment - 1; x < bar.right(); x += kSegment)
            p.fillRect(QRect(x, bar.top(), 1, bar.height()), kBackground);
    }
}

void LevelMeterView::ensurePictures() {
    const int channels = std::max(1, std::min(shownChannels_, kMaxChannels));
    if (unlit_.isNull() || unlit_.deviceIndependentSize().toSize() != size() ||
        unlit_.devicePixelRatio() != devicePixelRatioF() || picturesChannels_ != channels) {
        picturesChannels_ = channels;
        drawPictures();
    }
}

void LevelMeterView::drawPictures() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    for (auto [picture, alpha, peak] :
         {std::tuple{&unlit_, 48, false}, std::tuple{&lit_, 255, false},
          std::tuple{&peak_, 255, true}}) {
        // The format an opaque pixmap has on a raster screen, so the pictures look as one.
        *picture = QImage(pixels, QImage::Format_RGB32);
        picture->setDevicePixelRatio(ratio);
        QPainter p(picture);
        paintPicture(p, alpha, peak);
    }
}

template <class Copy> void LevelMeterView::compose(const QRect& area, Copy&& copy) const {
    const int channels = std::max(1, std::min(shownChannels_, kMaxChannels));
    copy(unlit_, area);
    for (int c = 0; c < std::min(shownChannels_, kMaxChannels); ++c) {
        const QRect bar = barRect(c, channels);
        const BarPixels& shown = shown_[c];
        if (const QRect lit = QRect(bar.left(), bar.top(), shown.lit, bar.height()) & area;
            !lit.isEmpty())
            copy(lit_, lit);
        if (shown.peak < 0)
            continue;
        if (const QRect mark =
                QRect(bar.left() + shown.peak, bar.top(), kPeakWidth, bar.height()) & area;
            !mark.isEmpty())
            copy(peak_, mark);
    }
}

void LevelMeterView::paintEvent(QPaintEvent* event) {
    paintedAt_ = mapTo(window(), QPoint(0, 0));
    ensurePictures();
    QPainter p(this);
    compose(event->rect(), [&](const QImage& from, const QRect& area) {
        const qreal r = from.devicePixelRatio();
        p.drawImage(area, from, QRectF(area.topLeft() * r, area.size() * r));
    });
}

bool LevelMeterView::paintOnStore(const QRect& area) {
    // A copy into the window's pixels shows what a paint event would only when the meter is
    // drawn into that window's backing store at one device pixel per pixel, in a format its
    // pictures copy into as they are (32-bit, opaque), with nothing between it and the window
    // that changes its pixels (an effect, a mask, a native child window), nothing over the
    // stretch, and the meter where the toolkit last painted it: after a move the window's
    // pixels may still show the old layout until the toolkit repaints. Anything else goes
    // through the toolkit's repaint. (A window with OpenGL widgets composes its flush with
    // their textures; the meter is never used in one.)
    QWidget* top = window();
    if (top == this || !isVisible() || !updatesEnabled())
        return false;
    QWindow* handle = top->windowHandle();
    QBackingStore* store = top->backingStore();
    if (!handle || !store || !handle->isExposed() || devicePixelRatioF() != 1.0)
        return false;
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    QImage& pixels = *static_cast<QImage*>(device);
    if (pixels.devicePixelRatio() != 1.0 ||
        (pixels.format() != QImage::Format_RGB32 &&
         pixels.format() != QImage::Format_ARGB32_Premultiplied))
        return false;
    ensurePictures();
    // The stretch in the window's coordinates, clipped by every widget it lies in.
    QRect shown = area & rect();
    QPoint origin;
    for (const QWidget* w = this; w != top; w = w->parentWidget()) {
        if (w->graphicsEffect() || !w->mask().isEmpty() || w->internalWinId())
            return false;
        const QWidget* parent = w->parentWidget();
        shown.translate(w->pos());
        origin += w->pos();
        shown &= parent->rect();
        // Siblings after it in the list are stacked over it.
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size();
             ++i) {
            const QObject* sibling = siblings[i];
            if (!sibling->isWidgetType())
                continue;
            const auto* over = static_cast<const QWidget*>(sibling);
            if (!over->isWindow() && over->isVisible() && over->geometry().intersects(shown))
                return false;
        }
    }
    if (!paintedAt_ || origin != *paintedAt_ || top->graphicsEffect() || !top->mask().isEmpty() ||
        !pixels.rect().contains(shown))
        return false;
    if (shown.isEmpty())
        return true; // none of it is inside the window
    const QRegion region(shown);
    store->beginPaint(region);
    uchar* const into = pixels.bits();
    const qsizetype intoLine = pixels.bytesPerLine();
    compose(shown.translated(-origin), [&](const QImage& from, const QRect& part) {
        // Both 32 bits a pixel; the pictures' pixels are opaque, which both formats store alike.
        const uchar* source = from.constBits() + part.top() * from.bytesPerLine() + part.left() * 4;
        uchar* target =
            into + (part.top() + origin.y()) * intoLine + (part.left() + origin.x()) * 4;
        for (int y = 0; y < part.height(); ++y) {
            std::memcpy(target, source, std::size_t(part.width()) * 4);
            source += from.bytesPerLine();
            target += intoLine;
        }
    });
    store->endPaint();
    store->flush(region, handle);
    return true;
}
