#pragma once

/// The screen in charge of a play control, told by the audio module when playback stops.
/// A delegate that has no play control (the record screen) keeps the default, which ignores it.
class AudioModuleDelegate {
  public:
    virtual ~AudioModuleDelegate() = default;
    /// On the main thread, once the player's queue has stopped (at the end of the tone or
    /// after a stop).
    virtual void playbackQueueStopped() {}
};
