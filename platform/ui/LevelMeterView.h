#pragma once

#include <QBasicTimer>
#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

/// A level meter: one horizontal bar per channel (up to two), lit to the channel's average level
/// with a mark at its peak. Attached to a source it polls 30 times a second; detached it shows
/// nothing. The source is a plain function so this view needs nothing of the audio layer:
/// the screens wire it to a playing queue's metering.
///
/// A poll repaints only the part of a bar whose lit length or peak mark moved by a pixel, and
/// paints it by copying from pictures of the bar drawn once per size. Where nothing else can
/// show in that stretch (no widget over it, no effect or mask on the way to the window), the
/// poll copies the pixels straight into the window's backing store and puts them on screen
/// itself, without a paint event; otherwise it repaints through the toolkit.
class LevelMeterView : public QWidget {
    Q_OBJECT
  public:
    /// Linear levels, 0.0 (silence) to 1.0 (full scale).
    struct ChannelLevel {
        float average = 0.0f;
        float peak = 0.0f;
    };
    using Levels = std::vector<ChannelLevel>;
    /// Fills the levels in, one per channel, into a list that comes in empty and keeps its
    /// storage from poll to poll (room for kMaxChannels is there from the start).
    using LevelSource = std::function<void(Levels& levels)>;
    static constexpr int kMaxChannels = 2;

    explicit LevelMeterView(QWidget* parent = nullptr);

    /// Attaches the meter to a source; an empty function detaches it.
    void setLevelSource(LevelSource source);
    void detach() { setLevelSource({}); }
    bool isAttached() const { return static_cast<bool>(source_); }

    /// The levels shown now, one per channel.
    const Levels& levels() const { return levels_; }
    /// Polls the source once now (the timer does this 30 times a second).
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    /// What a bar shows, in pixels from its left end: the lit length and the peak mark's left
    /// edge (-1: no mark).
    struct BarPixels {
        int lit = 0;
        int peak = -1;
        bool operator==(const BarPixels&) const = default;
    };
    /// The bars' rectangles for the current size and channel count.
    QRect barRect(int channel, int channels) const;
    BarPixels pixelsOf(const ChannelLevel& level, const QRect& bar) const;
    /// Draws the three pictures every bar is copied from: unlit, lit and all peak mark, when
    /// the size or the channel count changed.
    void ensurePictures();
    void drawPictures();
    /// Hands `copy` the parts of the pictures that make up `area`, in the order they go on:
    /// the unlit bars everywhere, then each bar's lit part and peak mark.
    template <class Copy> void compose(const QRect& area, Copy&& copy) const;
    /// Copies `area` into the window's backing store and flushes it, when that shows exactly
    /// what a paint event would (see the conditions in the source); false when the toolkit
    /// has to paint it.
    bool paintOnStore(const QRect& area);
    void paintPicture(QPainter& p, int alpha, bool peakColour) const;
    /// Works out what the bars show from the levels held and repaints where that changed.
    void showLevels(bool all);

    LevelSource source_;
    Levels levels_;
    std::array<BarPixels, kMaxChannels> shown_{};
    int shownChannels_ = 0;
    QImage unlit_, lit_, peak_;
    int picturesChannels_ = 0;
    /// Where in its window the meter was last painted by a paint event.
    std::optional<QPoint> paintedAt_;
    QBasicTimer timer_;
};
