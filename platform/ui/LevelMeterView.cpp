#include "LevelMeterView.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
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
    timer_.setInterval(1000 / 30);
    connect(&timer_, &QTimer::timeout, this, &LevelMeterView::refresh);
}

void LevelMeterView::setLevelSource(LevelSource source) {
    source_ = std::move(source);
    if (source_) {
        refresh();
        timer_.start();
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
    if (all)
        update();
    else if (right > left && bottom > top)
        update(QRect(left, top, right - left, bottom - top));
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

void LevelMeterView::drawPictures() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    for (auto [picture, alpha, peak] : {std::tuple{&unlit_, 48, false}, std::tuple{&lit_, 255, false},
                                        std::tuple{&peak_, 255, true}}) {
        *picture = QPixmap(pixels);
        picture->setDevicePixelRatio(ratio);
        QPainter p(picture);
        paintPicture(p, alpha, peak);
    }
}

void LevelMeterView::paintEvent(QPaintEvent* event) {
    const int channels = std::max(1, std::min(shownChannels_, kMaxChannels));
    if (unlit_.isNull() || unlit_.deviceIndependentSize().toSize() != size() ||
        picturesChannels_ != channels) {
        picturesChannels_ = channels;
        drawPictures();
    }
    QPainter p(this);
    const QRect exposed = event->rect();
    // The unlit bars everywhere, then the lit part and the peak mark of each bar over them.
    p.drawPixmap(exposed, unlit_, QRectF(exposed.topLeft() * unlit_.devicePixelRatio(),
                                         exposed.size() * unlit_.devicePixelRatio()));
    const auto copy = [&](const QPixmap& from, QRect area) {
        area &= exposed;
        if (area.isEmpty())
            return;
        const qreal r = from.devicePixelRatio();
        p.drawPixmap(area, from, QRectF(area.topLeft() * r, area.size() * r));
    };
    for (int c = 0; c < std::min(shownChannels_, kMaxChannels); ++c) {
        const QRect bar = barRect(c, channels);
        const BarPixels& shown = shown_[c];
        copy(lit_, QRect(bar.left(), bar.top(), shown.lit, bar.height()));
        if (shown.peak >= 0)
            copy(peak_, QRect(bar.left() + shown.peak, bar.top(), kPeakWidth, bar.height()));
    }
}
