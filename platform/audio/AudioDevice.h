#pragma once

#include "AudioTypes.h"

#include <atomic>
#include <memory>

class VirtualAudioDevice;

/// The device could not be opened (none present, or it refused the format).
constexpr OSStatus kAudioHardwareBadDeviceError = OSStatus(fourCC("!dev"));
/// The device failed while starting or stopping.
constexpr OSStatus kAudioHardwareUnspecifiedError = OSStatus(fourCC("what"));

/// Whether a stream could not start for want of a device (none present, none that opens or
/// starts, no microphone), as opposed to a bad file or format.
bool isNoDeviceError(OSStatus status);

/// Whatever feeds or drains a device stream: the audio queues and the system sounds.
class AudioDeviceClient {
  public:
    virtual ~AudioDeviceClient() = default;
    /// Real-time thread: fill frames x channels interleaved samples (-1..1). Must not allocate,
    /// lock, block or touch a file.
    virtual void renderOutput(float* samples, UInt32 frames) noexcept;
    /// Real-time thread: take frames x channels interleaved captured samples. Same rules.
    virtual void captureInput(const float* samples, UInt32 frames) noexcept;
    /// Any thread but the real-time one: returns once everything the device has handed over so
    /// far has gone through the client's worker. The virtual device calls it after each step so
    /// that tests see callbacks deterministically; real devices never need it.
    virtual void settle() {}
};

/// One open stream on a device. Destroying it closes it (stopping it first).
class AudioDeviceStream {
  public:
    virtual ~AudioDeviceStream() = default;
    virtual OSStatus start() = 0;
    /// Returns once the client's callback is no longer running and will not run again.
    virtual OSStatus stop() = 0;
};

/// Where audio streams come from. The application uses the desktop's sound server when one
/// answers, else the devices through PortAudio (QUILLORAS_AUDIO=pulse|portaudio picks one);
/// tests and benchmarks switch to a virtual device that they drive frame by frame.
class AudioDeviceBackend {
  public:
    virtual ~AudioDeviceBackend() = default;

    /// Told on the device's real-time thread, once per start of an output stream, as its first
    /// frames are handed to the device. For latency measurements; must not allocate or block.
    using FirstFramesObserver = void (*)(void* context) noexcept;
    void observeFirstFrames(FirstFramesObserver observer, void* context) {
        firstFramesContext_.store(context);
        firstFramesObserver_.store(observer);
    }
    /// The output latency the device last reported for a started stream, in seconds; 0 while
    /// unknown.
    Float64 reportedOutputLatency() const { return reportedOutputLatency_.load(); }

    /// Opens a stream of interleaved float samples at the given rate and channel count on the
    /// default input or output device. The client must outlive the stream.
    virtual OSStatus openStream(bool input, Float64 sampleRate, UInt32 channels,
                                AudioDeviceClient& client,
                                std::unique_ptr<AudioDeviceStream>& stream) = 0;
    /// Channels of the default input device that a recording uses (at most 2); 0 when the
    /// machine has no input device.
    virtual UInt32 inputChannelCount() = 0;

    /// The backend new streams are opened on. Streams keep their own backend alive.
    static std::shared_ptr<AudioDeviceBackend> current();
    /// Switches to a fresh virtual device, forgets the audio session's state and returns the
    /// device for the caller to drive.
    static VirtualAudioDevice& useVirtual();
    /// Switches to the real devices through PortAudio and forgets the session.
    static void usePortAudio();
    /// Switches to the sound server (even when none answers yet: streams then find no device)
    /// and forgets the session.
    static void useSoundServer();
    /// Forgets the backend and the session: the next stream chooses again, as at start.
    static void useDefault();

    /// Called by the backends: on the real-time thread as a started output stream hands over
    /// its first frames, and once a started stream's latency is known.
    void firstFramesHandedOver() const noexcept {
        if (const FirstFramesObserver observer = firstFramesObserver_.load())
            observer(firstFramesContext_.load());
    }
    void setReportedOutputLatency(Float64 seconds) noexcept {
        reportedOutputLatency_.store(seconds);
    }

  private:
    std::atomic<FirstFramesObserver> firstFramesObserver_{nullptr};
    std::atomic<void*> firstFramesContext_{nullptr};
    std::atomic<Float64> reportedOutputLatency_{0};
};
