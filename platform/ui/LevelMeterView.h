#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

/// A level meter: one horizontal bar per channel, lit to the channel's average level with a
/// mark at its peak. Attached to a source it polls 30 times a second; detached it shows
/// nothing. The source is a plain function so this view needs nothing of the audio layer:
/// the screens wire it to a playing queue's metering.
class LevelMeterView : public QWidget {
    Q_OBJECT
  public:
    /// Linear levels, 0.0 (silence) to 1.0 (full scale).
    struct ChannelLevel {
        float average = 0.0f;
        float peak = 0.0f;
    };
    using LevelSource = std::function<std::vector<ChannelLevel>()>;

    explicit LevelMeterView(QWidget* parent = nullptr);

    /// Attaches the meter to a source; an empty function detaches it.
    void setLevelSource(LevelSource source);
    void detach() { setLevelSource({}); }
    bool isAttached() const { return static_cast<bool>(source_); }

    /// The levels shown now, one per channel.
    const std::vector<ChannelLevel>& levels() const { return levels_; }
    /// Polls the source once now (the timer does this 30 times a second).
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    LevelSource source_;
    std::vector<ChannelLevel> levels_;
    QTimer timer_;
};
