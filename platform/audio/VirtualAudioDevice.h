#pragma once

#include "AudioDevice.h"

#include <mutex>
#include <vector>

/// A sound card that exists only in memory, for tests and benchmarks. Nothing happens by
/// itself: the caller pulls frames out of the running output streams and pushes frames into
/// the running input stream, on its own thread, which stands in for the device's real-time
/// thread. After every step the device waits until the queues' workers have handed on what
/// the step produced, so the main run loop then holds exactly the callbacks it caused.
/// It also raises the session's interruptions and route changes.
class VirtualAudioDevice final : public AudioDeviceBackend {
  public:
    VirtualAudioDevice() = default;
    VirtualAudioDevice(const VirtualAudioDevice&) = delete;
    VirtualAudioDevice& operator=(const VirtualAudioDevice&) = delete;

    OSStatus openStream(bool input, Float64 sampleRate, UInt32 channels, AudioDeviceClient& client,
                        std::unique_ptr<AudioDeviceStream>& stream) override;
    UInt32 inputChannelCount() override;

    /// Renders frames from every running output stream, mixed into the format of the first
    /// one (out must hold frames x its channels), then settles. Returns the frames rendered:
    /// 0, with out untouched, when no output stream runs.
    UInt32 pullOutput(float* out, UInt32 frames);
    /// The same, returning the interleaved samples (empty when nothing runs).
    std::vector<float> pullOutput(UInt32 frames);
    /// Hands frames x channels interleaved samples to the running input streams, then settles.
    /// Returns false when no input stream runs.
    bool pushInput(const float* samples, UInt32 frames);

    /// Format of the first running output / input stream; 0 when none runs.
    Float64 outputSampleRate() const;
    UInt32 outputChannels() const;
    Float64 inputSampleRate() const;
    UInt32 inputChannels() const;
    UInt32 runningOutputStreams() const;
    UInt32 runningInputStreams() const;
    /// Frames pulled from running output streams since the device was made.
    UInt64 framesPulled() const;

    /// The microphone's channel count; 0 takes the microphone away. Default 1.
    void setInputChannelCount(UInt32 channels);
    /// With false, opening a stream of that direction fails, as on a machine without sound card
    /// or with a device that refuses to open (the channel count stays what it is).
    void setAvailable(bool output, bool input);

    /// Posts the session's interruption listener (1 begins, 0 ends) to the main run loop.
    void raiseInterruption(UInt32 state);
    /// Posts the session's route-change listeners with the given reason to the main run loop.
    void raiseRouteChange(SInt32 reason);
    /// Waits until every open stream's client has handed on what it was given.
    void settle();

  private:
    class Stream;
    friend class Stream;

    struct Entry {
        Stream* stream;
        AudioDeviceClient* client;
        bool input;
        Float64 sampleRate;
        UInt32 channels;
        bool running;
    };

    void setRunning(Stream* stream, bool running);
    void remove(Stream* stream);
    const std::vector<AudioDeviceClient*>& clients();

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<float> scratch_;
    std::vector<AudioDeviceClient*> settling_; // the device's driver thread only
    UInt64 framesPulled_ = 0;
    UInt32 inputChannelCount_ = 1;
    bool outputAvailable_ = true;
    bool inputAvailable_ = true;
};
