#pragma once

/// A progress bar as the audio classes see it; the user interface provides the real one.
class ProgressView {
  public:
    virtual ~ProgressView() = default;
    /// 0 is empty, 1 is full; values beyond show a full bar.
    virtual void setProgress(float value) = 0;
    virtual float progress() const = 0;
};
