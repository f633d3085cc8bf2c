#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

/// A level meter: one horizontal bar per channel (up to two), lit to the channel's average level with a
/// mark at its peak. Attached to a source it polls 30 times a second; detached it shows
/// nothing. The source is a plain function so this view needs nothing of the audio layer:
/// the screens wire it to a playing queue's metering.
///
/// A poll repaints only the part of a bar whose lit length or peak mark moved by a pixel, and
/// paints it by copying from pictures of the bar drawn once per size, so a meter showing a
/// playing tone costs a few small copies a second and allocates nothing per poll.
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
    /// Draws the three pictures every bar is copied from: unlit, lit and all peak mark.
    void drawPictures();
    void paintPicture(QPainter& p, int alpha, bool peakColour) const;
    /// Works out what the bars show from the levels held and repaints where that changed.
    void showLevels(bool all);

    LevelSource source_;
    Levels levels_;
    std::array<BarPixels, kMaxChannels> shown_{};
    int shownChannels_ = 0;
    QPixmap unlit_, lit_, peak_;
    int picturesChannels_ = 0;
    QTimer timer_;
};
