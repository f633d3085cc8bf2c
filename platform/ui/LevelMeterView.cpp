#include "LevelMeterView.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
float clamp01(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}
} // namespace

LevelMeterView::LevelMeterView(QWidget* parent) : QWidget(parent) {
    setObjectName("levelMeter");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // It paints every pixel itself, so an update repaints the meter and nothing behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
        update();
    }
}

void LevelMeterView::refresh() {
    if (!source_)
        return;
    levels_ = source_();
    for (auto& l : levels_) {
        l.average = clamp01(l.average);
        l.peak = std::max(clamp01(l.peak), l.average);
    }
    update();
}

void LevelMeterView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x10, 0x10, 0x10));
    const int channels = std::max<int>(1, static_cast<int>(levels_.size()));
    const int gap = 2;
    const int barHeight = std::max(1, (height() - gap * (channels + 1)) / channels);
    // Lit from green through yellow to red; the unlit part shows the same scale dimmed, so an
    // idle meter still reads as a meter and not as an empty box.
    auto gradient = [&](int alpha) {
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0.0, QColor(0x2e, 0xcc, 0x40, alpha));
        g.setColorAt(0.7, QColor(0xff, 0xdc, 0x00, alpha));
        g.setColorAt(1.0, QColor(0xff, 0x41, 0x36, alpha));
        return g;
    };
    const QLinearGradient lit = gradient(255);
    const QLinearGradient unlit = gradient(48);
    constexpr int kSegment = 5; // a lamp and the dark line after it
    for (int c = 0; c < channels; ++c) {
        const QRect bar(gap, gap + c * (barHeight + gap), width() - 2 * gap, barHeight);
        p.fillRect(bar, QColor(0x1a, 0x1a, 0x1a));
        p.fillRect(bar, unlit);
        if (c < static_cast<int>(levels_.size())) {
            const ChannelLevel& l = levels_[c];
            p.fillRect(QRect(bar.left(), bar.top(), static_cast<int>(bar.width() * l.average),
                             bar.height()),
                       lit);
            // No peak mark for silence: a mark at the very start looks like a text cursor.
            if (l.peak > 0.0f) {
                const int peakX = bar.left() + static_cast<int>((bar.width() - 2) * l.peak);
                p.fillRect(QRect(peakX, bar.top(), 2, bar.height()), Qt::white);
            }
        }
        for (int x = bar.left() + kSegment - 1; x < bar.right(); x += kSegment)
            p.fillRect(QRect(x, bar.top(), 1, bar.height()), QColor(0x10, 0x10, 0x10));
    }
}
