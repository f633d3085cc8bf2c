#pragma once

#include <QProgressBar>

/// A bar filling from 0.0 to 1.0.
class UIProgressView : public QProgressBar {
    Q_OBJECT
  public:
    explicit UIProgressView(QWidget* parent = nullptr);

    float progress() const { return progress_; }
    /// Values outside 0..1 are pinned to the nearer end.
    void setProgress(float progress, bool animated = false);

  private:
    float progress_ = 0.0f;
};
